# Installing like any other program: the executable, its manual page, the
# bash, zsh and fish completions, the README, the licence, the changes and the docs. CPack
# makes a Debian package of it, and a .zip for the Windows builds.
include(GNUInstallDirs)

set(whet_doc_files ${PROJECT_SOURCE_DIR}/README.md)
foreach(doc_file LICENSE CHANGELOG.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${doc_file})
    list(APPEND whet_doc_files ${PROJECT_SOURCE_DIR}/${doc_file})
  endif()
endforeach()

if(WIN32)
  # One folder: the executable beside a README.txt of its own for Windows
  # users (how to run it from a console, where the report goes, the options)
  # and the other texts, which Notepad shows as they are, with CR LF line ends.
  install(TARGETS whetstone RUNTIME DESTINATION .)
  list(REMOVE_ITEM whet_doc_files ${PROJECT_SOURCE_DIR}/README.md)
  list(APPEND whet_doc_files ${PROJECT_SOURCE_DIR}/dist/README-windows.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${whet_doc_files})
  foreach(doc_file ${whet_doc_files})
    get_filename_component(doc_name ${doc_file} NAME_WE)
    if(doc_name STREQUAL "README-windows")
      set(doc_name README)
    endif()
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
  # The licence goes in as the copyright file below.
  set(whet_unix_doc_files ${whet_doc_files})
  list(REMOVE_ITEM whet_unix_doc_files ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${whet_unix_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The users' pages; how the project is tested and laid out is for its
  # developers, in the source.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
          PATTERN testing.md EXCLUDE PATTERN architecture.md EXCLUDE)
  # What Debian wants beside them: the licence as a machine-readable
  # copyright file, and the lintian tags that stay, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/whetstone.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME whetstone)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/whetstone.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME whetstone)
  # zsh and fish read their completions from these folders of the system's
  # packages (under another PREFIX, add the folder to zsh's fpath or to
  # fish's $fish_complete_path).
  install(FILES ${PROJECT_SOURCE_DIR}/dist/whetstone.zsh-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _whetstone)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/whetstone.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

  # The manual page is written by hand (dist/whetstone.1; the test
  # manual_page holds it to the help) and installed gzipped with no name or
  # time in the header, so the same page comes out of every build.
  set(whet_manual ${CMAKE_BINARY_DIR}/whetstone.1.gz)
  add_custom_command(OUTPUT ${whet_manual}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/dist/whetstone.1 > ${whet_manual}
    DEPENDS ${PROJECT_SOURCE_DIR}/dist/whetstone.1
    COMMENT "Compressing the manual page whetstone.1")
  add_custom_target(whetstone_manual ALL DEPENDS ${whet_manual})
  install(FILES ${whet_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The whetstone developers")
endif()

set(CPACK_PACKAGE_NAME whetstone)
set(CPACK_PACKAGE_VENDOR "The whetstone developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CPU benchmark of the Whetstone loops in double precision")
set(CPACK_PACKAGE_DESCRIPTION
    "Calibrates the eight Whetstone loops to a target time, prints each loop's\nrate and the MWIPS rating, checks every result against its expected value\nand appends a report to Whets.txt. Repeated runs with statistics, JSON\nresults, all-core runs and comparisons of stored results that say whether\na difference is real.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
