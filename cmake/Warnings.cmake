# Warning flags for every target of the project; WARNINGS_AS_ERRORS turns them into errors (CI does).
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(set_project_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
