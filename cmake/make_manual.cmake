# whetstone.1 from the program's help: help2man reads --help and --version;
# compare's own help and the hand-written sections come in through an
# include file. Run as: cmake -DPROGRAM= -DHELP2MAN= -DEXTRA= -DOUTPUT= -P make_manual.cmake
execute_process(COMMAND ${PROGRAM} compare --help OUTPUT_VARIABLE compare_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} compare --help failed: ${status}")
endif()
# Roff takes a leading dot or quote as a request and a backslash as an escape.
string(REPLACE "\\" "\\e" compare_help "${compare_help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" compare_help "${compare_help}")
file(READ ${EXTRA} extra)
file(WRITE ${OUTPUT}.h2m "[COMPARE]\n.nf\n${compare_help}.fi\n\n${extra}")
execute_process(COMMAND ${HELP2MAN} --no-info --section 1 --source "whetstone"
                        --name "CPU benchmark in double precision: the Whetstone loops and the MWIPS rating"
                        --include ${OUTPUT}.h2m --output ${OUTPUT} ${PROGRAM}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${status}")
endif()
