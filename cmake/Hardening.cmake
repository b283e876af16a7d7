# The hardening a distribution builds its programs with, on Linux and other
# ELF systems: checked string and memory functions where the compiler knows
# the buffer sizes (optimized builds only, where it can), a guard against
# stack overruns, and relocations made read-only at start.
# CLUSTER_TOOLS_HARDEN=OFF leaves them out; the sanitizer builds do, since
# their own checks replace these.
option(CLUSTER_TOOLS_HARDEN "Build with _FORTIFY_SOURCE, stack protection and full RELRO" ON)
if(CLUSTER_TOOLS_HARDEN AND NOT WIN32 AND NOT (CLUSTER_TOOLS_SANITIZE OR CLUSTER_TOOLS_FUZZ)
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
