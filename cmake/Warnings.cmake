# Warning flags for every target of the project. CI makes them errors by
# configuring with CXXFLAGS=-Werror (or /WX for MSVC).
function(set_project_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  endif()
endfunction()
