# clustertool's shell completions (completions/, written by hand): installed
# where bash-completion, zsh and fish look for the completions that packages
# bring, and checked against clustertool --help and each COMMAND --help by
# tests/check_completions.py: what the scripts name, and what each shell
# found here completes with its script loaded. Windows has none of them.
if(WIN32)
  return()
endif()

set(completions ${PROJECT_SOURCE_DIR}/completions)
install(FILES ${completions}/clustertool.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME clustertool COMPONENT Runtime)
install(FILES ${completions}/_clustertool DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions
        COMPONENT Runtime)
install(FILES ${completions}/clustertool.fish DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d
        COMPONENT Runtime)

if(NOT BUILD_TESTING OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "No Python 3: the tests docs.Completions.* are left out")
  return()
endif()
set(check ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/check_completions.py
          --clustertool $<TARGET_FILE:clustertool> --completions ${completions})
add_test(NAME docs.Completions.NameTheCommandsAndOptionsOfTheHelp COMMAND ${check} --check lists)
set_tests_properties(docs.Completions.NameTheCommandsAndOptionsOfTheHelp PROPERTIES LABELS docs)
foreach(shell bash zsh fish)
  find_program(${shell}_PROGRAM ${shell})
  mark_as_advanced(${shell}_PROGRAM)
  if(${shell}_PROGRAM)
    add_test(NAME docs.Completions.${shell} COMMAND ${check} --check ${shell} --shell ${${shell}_PROGRAM})
    set_tests_properties(docs.Completions.${shell} PROPERTIES LABELS docs)
  else()
    message(STATUS "No ${shell}: the test docs.Completions.${shell} is left out")
  endif()
endforeach()
