# The manual pages of the programs (man/*.1, in mdoc, each holding the
# project's version, so that man -l shows it from the tree too): compressed
# at build time when gzip is there, and installed in share/man/man1. Windows
# has no manual pages, so a Windows build leaves them out. Tests
# (tests/check_man_pages.py) check that the pages show project(VERSION) and
# agree with README.md and with clustertool --help.
set(CLUSTER_TOOLS_MAN_PAGES Varnock Tollwen clustertool)

if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip)
  mark_as_advanced(GZIP_PROGRAM)
  set(pages)
  foreach(program IN LISTS CLUSTER_TOOLS_MAN_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/man/${program}.1)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    if(GZIP_PROGRAM)
      string(APPEND page .gz)
    endif()
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${page} -DGZIP=${GZIP_PROGRAM}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Manual page ${program}.1"
      VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endif()

if(BUILD_TESTING AND NOT WIN32)
  # The check is a Python script; without Python the test is left out, and
  # the build goes on.
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    # Runs clustertool --help where the build's programs run here.
    set(help_arguments)
    if(NOT CMAKE_CROSSCOMPILING)
      set(help_arguments --clustertool $<TARGET_FILE:clustertool>)
    endif()
    add_test(NAME docs.ManPages.AgreeWithReadmeAndHelp
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_man_pages.py
              --documents ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/clustertool.md --man-dir ${PROJECT_SOURCE_DIR}/man
              --programs Varnock,Tollwen,clustertool --required Varnock,Tollwen,clustertool ${help_arguments})
    set_tests_properties(docs.ManPages.AgreeWithReadmeAndHelp PROPERTIES LABELS docs)
    add_test(NAME docs.ManPages.ShowTheProjectVersion
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_man_pages.py --man-dir ${PROJECT_SOURCE_DIR}/man
              --programs Varnock,Tollwen,clustertool --version ${PROJECT_VERSION})
    set_tests_properties(docs.ManPages.ShowTheProjectVersion PROPERTIES LABELS docs)
  else()
    message(STATUS "No Python 3: the tests docs.ManPages.* are left out")
  endif()
endif()
