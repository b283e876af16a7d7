# Makes an installable manual page from its source: the project's version in
# place of @PROJECT_VERSION@, then compressed as Debian wants it (gzip -9n:
# no name, no time stamp, so the same page gives the same bytes).
#
#   cmake -DSOURCE=man/Varnock.1 -DOUTPUT=.../Varnock.1[.gz] -DVERSION=1.0.0
#         [-DGZIP=/bin/gzip] -P ManPage.cmake
cmake_minimum_required(VERSION 3.20)

file(READ ${SOURCE} page)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
if(NOT GZIP)
  file(WRITE ${OUTPUT} "${page}")
  return()
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "${page}")
execute_process(COMMAND ${GZIP} -9n -c ${plain} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${GZIP} -9n failed on ${plain}")
endif()
