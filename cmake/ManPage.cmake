# Makes an installable manual page from its source, which holds the
# project's version itself: compressed as Debian wants it (gzip -9n: no
# name, no time stamp, so the same page gives the same bytes), or copied.
#
#   cmake -DSOURCE=man/Varnock.1 -DOUTPUT=.../Varnock.1[.gz] [-DGZIP=/bin/gzip] -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
if(NOT GZIP)
  configure_file(${SOURCE} ${OUTPUT} COPYONLY)
  return()
endif()
execute_process(COMMAND ${GZIP} -9n -c ${SOURCE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${GZIP} -9n failed on ${SOURCE}")
endif()
