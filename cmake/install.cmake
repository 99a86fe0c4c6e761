# Installing like any other program: the executable, its manual page, the
# bash completion, the README, the licence, the changes and the docs. CPack
# makes a Debian package of it, and a .zip for the Windows builds.
include(GNUInstallDirs)

set(whet_doc_files ${PROJECT_SOURCE_DIR}/README.md)
foreach(doc_file LICENSE CHANGELOG.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${doc_file})
    list(APPEND whet_doc_files ${PROJECT_SOURCE_DIR}/${doc_file})
  endif()
endforeach()

if(WIN32)
  # One folder: the executable beside a README.txt that Notepad shows as it
  # is, with CR LF line ends.
  install(TARGETS whetstone RUNTIME DESTINATION .)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${whet_doc_files})
  foreach(doc_file ${whet_doc_files})
    get_filename_component(doc_name ${doc_file} NAME_WE)
    file(READ ${doc_file} doc_text)
    string(REPLACE "\r\n" "\n" doc_text "${doc_text}")
    string(REPLACE "\n" "\r\n" doc_text "${doc_text}")
    file(WRITE ${CMAKE_BINARY_DIR}/dist/${doc_name}.txt "${doc_text}")
    install(FILES ${CMAKE_BINARY_DIR}/dist/${doc_name}.txt DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  install(TARGETS whetstone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${whet_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/whetstone.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME whetstone)

  # The manual page, made from the program's own --help and --version (and
  # compare's help), so it cannot drift from them. A cross build cannot run
  # its program here and has none.
  find_program(WHET_HELP2MAN help2man)
  set(whet_manual ${CMAKE_BINARY_DIR}/whetstone.1)
  if(WHET_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    add_custom_command(OUTPUT ${whet_manual}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:whetstone> -DHELP2MAN=${WHET_HELP2MAN}
              -DEXTRA=${PROJECT_SOURCE_DIR}/dist/whetstone.h2m -DOUTPUT=${whet_manual}
              -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
      DEPENDS whetstone ${PROJECT_SOURCE_DIR}/dist/whetstone.h2m ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
      COMMENT "Writing the manual page whetstone.1")
    add_custom_target(whetstone_manual ALL DEPENDS ${whet_manual})
    install(FILES ${whet_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  elseif(NOT CMAKE_CROSSCOMPILING)
    add_custom_target(whetstone_manual
      COMMAND ${CMAKE_COMMAND} -E echo "help2man is needed for the manual page: tools/setup.sh install"
      COMMAND ${CMAKE_COMMAND} -E false)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The whetstone developers")
endif()

set(CPACK_PACKAGE_NAME whetstone)
set(CPACK_PACKAGE_VENDOR "The whetstone developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Whetstone CPU benchmark in double precision, with MWIPS rating")
set(CPACK_PACKAGE_DESCRIPTION
    "Calibrates the eight Whetstone loops to a target time, prints each loop's rate and the MWIPS\nrating, checks every result against its expected value and appends a report to Whets.txt.\nRepeated runs with statistics, JSON results, all-core runs and comparisons of stored results.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
