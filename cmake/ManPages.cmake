# The manual pages of the programs (man/*.1, in mdoc): made at build time
# with the project's version filled in, compressed when gzip is there, and
# installed in share/man/man1. Windows has no manual pages, so a Windows
# build leaves them out. A test checks that the pages and README.md agree.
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
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${page} -DVERSION=${PROJECT_VERSION}
              -DGZIP=${GZIP_PROGRAM} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Manual page ${program}.1"
      VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endif()

if(BUILD_TESTING AND NOT WIN32)
  # Runs clustertool --help where the build's programs run here.
  set(help_program)
  if(NOT CMAKE_CROSSCOMPILING)
    set(help_program $<TARGET_FILE:clustertool>)
  endif()
  add_test(NAME ManPages.AgreeWithReadmeAndHelp
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DMAN_DIR=${PROJECT_SOURCE_DIR}/man
            -DPROGRAMS=Varnock,Tollwen,clustertool -DREQUIRED=Varnock,Tollwen,clustertool -DCLUSTERTOOL=${help_program}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckManPages.cmake)
  set_tests_properties(ManPages.AgreeWithReadmeAndHelp PROPERTIES LABELS Docs)
endif()
