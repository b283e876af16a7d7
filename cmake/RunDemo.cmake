# Makes the demo archive in a fresh DEMO_DIR and runs the tools on it, as a
# user would: extracts it, lists and checks it (both its folders), rebuilds
# it whole from the folder of every extracted resource with one of them
# edited, and extracts the result to show what changed; then the same for
# the speech cluster with one sample recorded anew.
#
#   cmake -DDEMO_DIR=... -DMAKE_SAMPLES=... -DVarnock=... -DTollwen=...
#         -Dclustertool=... -P RunDemo.cmake
#
# Each step's exact standard output goes into DEMO_DIR/transcripts/NAME.txt
# as well, and the command as shown into NAME.command: the examples in
# README.md and the manual pages that are marked with a step's name are
# checked against them (tests/check_demo_examples.py).
cmake_minimum_required(VERSION 3.25)

# Prints "== (in FOLDER) TOOL ARGUMENTS" and runs the tool in the folder, the
# variable of the tool's name giving its path, keeping its standard output
# as the transcript of the step name; a failure ends the demo.
function(demo_step name folder tool)
  set(shown ${ARGN})
  list(TRANSFORM shown REPLACE "^(.*[*?].*)$" "'\\1'")
  list(JOIN shown " " shown)
  message("== (in ${folder}) ${tool} ${shown}")
  set(transcript ${DEMO_DIR}/transcripts/${name})
  if(EXISTS ${transcript}.txt)
    message(FATAL_ERROR "Two demo steps are named ${name}")
  endif()
  file(WRITE ${transcript}.command "${tool} ${shown}\n")
  execute_process(COMMAND ${${tool}} ${ARGN} WORKING_DIRECTORY ${DEMO_DIR}/${folder} OUTPUT_FILE ${transcript}.txt
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${transcript}.txt)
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

# Says of every file in folder whether rebuilt holds the same bytes under its
# name (missing says why one may not be there; when it is empty, a file that
# is not there ends the demo), and of every file that only rebuilt has which
# file of edits it is; one that is none ends the demo.
function(compare_folders folder rebuilt edits missing)
  message("== ${folder}/ against ${rebuilt}/:")
  file(GLOB names RELATIVE ${DEMO_DIR}/${folder} ${DEMO_DIR}/${folder}/*)
  file(GLOB new_names RELATIVE ${DEMO_DIR}/${rebuilt} ${DEMO_DIR}/${rebuilt}/*)
  list(SORT names)
  foreach(name IN LISTS names)
    list(REMOVE_ITEM new_names ${name})
    if(NOT EXISTS ${DEMO_DIR}/${rebuilt}/${name})
      if(NOT missing)
        message(FATAL_ERROR "  ${name}  not in ${rebuilt}/")
      endif()
      message("  ${name}  not in ${rebuilt}/: ${missing}")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DEMO_DIR}/${folder}/${name} ${DEMO_DIR}/${rebuilt}/${name}
                    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
    if(differs)
      message("  ${name}  changed")
    else()
      message("  ${name}  the same")
    endif()
  endforeach()
  foreach(name IN LISTS new_names)
    set(found "")
    if(edits)
      file(GLOB edit_names RELATIVE ${DEMO_DIR}/${edits} ${DEMO_DIR}/${edits}/*)
      foreach(edit IN LISTS edit_names)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DEMO_DIR}/${edits}/${edit} ${DEMO_DIR}/${rebuilt}/${name}
                        RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
        if(NOT differs)
          set(found ${edit})
        endif()
      endforeach()
    endif()
    if(NOT found)
      message(FATAL_ERROR "  ${name}  only in ${rebuilt}/, and none of the edits")
    endif()
    message("  ${name}  only in ${rebuilt}/: ${edits}/${found}, byte for byte")
  endforeach()
endfunction()

file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR}/transcripts ${DEMO_DIR}/archive ${DEMO_DIR}/resources ${DEMO_DIR}/speech
                    ${DEMO_DIR}/repacked ${DEMO_DIR}/repacked-resources
                    ${DEMO_DIR}/speech-repacked ${DEMO_DIR}/speech-repacked-wav)
execute_process(COMMAND ${MAKE_SAMPLES} ${DEMO_DIR}/archive COMMAND_ERROR_IS_FATAL ANY)

# Extracting.
demo_step(varnock resources Varnock ../archive/demo.rif "../archive/*.clu")
demo_step(varnock-more resources Varnock ../archive/demo.rif "../archive/more/*.clu")
list_files(resources)
demo_step(tollwen speech Tollwen "../archive/speech/*.clu")
list_files(speech)

# The way back: every resource extracted, one of them changed, and the whole
# folder put back into a rebuilt archive of the same layout; the resources
# put back unchanged change nothing.
demo_step(list . clustertool list archive/demo.rif)
demo_step(check . clustertool check archive/demo.rif "archive/*.clu" "archive/more/*.clu")
file(COPY ${DEMO_DIR}/resources/ DESTINATION ${DEMO_DIR}/replacements)
file(WRITE ${DEMO_DIR}/replacements/0000002B.0 "a changed resource\n")
message("== replacements/ holds every resource Varnock extracted; 0000002B.0 now holds: a changed resource")
# What the repack will write, printed first; the dry run writes nothing.
demo_step(repack-dry-run . clustertool repack --dry-run archive/demo.rif "archive/*.clu" "archive/more/*.clu" replacements
          repacked)
demo_step(repack . clustertool repack archive/demo.rif "archive/*.clu" "archive/more/*.clu" replacements repacked)
demo_step(varnock-repacked repacked-resources Varnock ../repacked/demo.rif "../repacked/*.clu")
demo_step(varnock-repacked-more repacked-resources Varnock ../repacked/demo.rif "../repacked/more/*.clu")
compare_folders(resources repacked-resources "" "")

# The speech side: a sample recorded anew goes back into the speech cluster.
demo_step(speech-list . clustertool speech-list archive/speech/voices.clu)
demo_step(speech-check . clustertool speech-check archive/speech/voices.clu)
file(GLOB edits RELATIVE ${DEMO_DIR}/archive/speech-edits ${DEMO_DIR}/archive/speech-edits/*)
message("== archive/speech-edits/ holds ${edits}, recorded anew")
demo_step(speech-repack-dry-run . clustertool speech-repack --dry-run archive/speech/voices.clu archive/speech-edits
          speech-repacked)
demo_step(speech-repack . clustertool speech-repack archive/speech/voices.clu archive/speech-edits speech-repacked)
demo_step(tollwen-repacked speech-repacked-wav Tollwen "../speech-repacked/*.clu")
# Tollwen names a sample by its offset, and the new sample was appended.
compare_folders(speech speech-repacked-wav archive/speech-edits "its slot took the replacement, stored at a new offset")
