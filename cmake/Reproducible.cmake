# The same sources give the same bytes, whichever folder they are built in:
# the source and build folders are left out of __FILE__ and of debug
# information (the build folder last, so that it wins when it lies inside
# the source folder). Nothing in the programs reads the date or time.
option(CLUSTER_TOOLS_REPRODUCIBLE "Keep the build folders' paths out of the programs" ON)
if(CLUSTER_TOOLS_REPRODUCIBLE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
endif()
