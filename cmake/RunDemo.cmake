# Makes the demo archive in a fresh DEMO_DIR and runs the tools on it, as a
# user would: extracts it, lists and checks it, rebuilds it with one resource
# replaced and extracts the result to show what changed.
#
#   cmake -DDEMO_DIR=... -DMAKE_SAMPLES=... -DVarnock=... -DTollwen=...
#         -Dclustertool=... -P RunDemo.cmake
cmake_minimum_required(VERSION 3.25)

# Prints "== (in FOLDER) TOOL ARGUMENTS" and runs the tool in the folder, the
# variable of the tool's name giving its path; a failure ends the demo.
function(demo_step folder tool)
  set(shown ${ARGN})
  list(TRANSFORM shown REPLACE "^(.*[*?].*)$" "'\\1'")
  list(JOIN shown " " shown)
  message("== (in ${folder}) ${tool} ${shown}")
  execute_process(COMMAND ${${tool}} ${ARGN} WORKING_DIRECTORY ${DEMO_DIR}/${folder} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(list_files folder)
  message("== files in ${DEMO_DIR}/${folder}:")
  file(GLOB names RELATIVE ${DEMO_DIR}/${folder} ${DEMO_DIR}/${folder}/*)
  list(SORT names)
  foreach(name IN LISTS names)
    file(SIZE ${DEMO_DIR}/${folder}/${name} size)
    message("  ${name}  ${size} bytes")
  endforeach()
endfunction()

file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR}/archive ${DEMO_DIR}/resources ${DEMO_DIR}/speech
                    ${DEMO_DIR}/replacements ${DEMO_DIR}/repacked ${DEMO_DIR}/repacked-resources)
execute_process(COMMAND ${MAKE_SAMPLES} ${DEMO_DIR}/archive COMMAND_ERROR_IS_FATAL ANY)

# Extracting.
demo_step(resources Varnock ../archive/demo.rif "../archive/*.clu")
demo_step(resources Varnock ../archive/demo.rif "../archive/more/*.clu")
list_files(resources)
demo_step(speech Tollwen "../archive/speech/*.clu")
list_files(speech)

# The way back: one resource changed and put back into a rebuilt archive.
demo_step(. clustertool list archive/demo.rif)
demo_step(. clustertool check archive/demo.rif "archive/*.clu")
file(WRITE ${DEMO_DIR}/replacements/0000002B.0 "a changed resource\n")
message("== replacements/0000002B.0 holds: a changed resource")
demo_step(. clustertool repack archive/demo.rif "archive/*.clu" replacements repacked)
demo_step(repacked-resources Varnock ../repacked/demo.rif "../repacked/*.clu")
message("== resources/ against repacked-resources/:")
file(GLOB names RELATIVE ${DEMO_DIR}/resources ${DEMO_DIR}/resources/*)
list(SORT names)
foreach(name IN LISTS names)
  set(rebuilt ${DEMO_DIR}/repacked-resources/${name})
  if(NOT EXISTS ${rebuilt})
    message("  ${name}  not in the repacked archive (its cluster file was not repacked)")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DEMO_DIR}/resources/${name} ${rebuilt}
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs)
    message("  ${name}  changed")
  else()
    message("  ${name}  the same")
  endif()
endforeach()
