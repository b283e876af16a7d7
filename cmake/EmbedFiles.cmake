# Writes OUTPUT, a C++ source that holds each file of FILES (a list, ';'
# turned into '|' on the command line) as a byte array, and FindPageFile
# over them by file name (page_files.h). Run with cmake -P.
string(REPLACE "|" ";" files "${FILES}")
set(arrays "")
set(table "")
set(n 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  # An empty file still gives an array of one byte, unused.
  if(size EQUAL 0)
    set(bytes "0x00,")
  endif()
  string(APPEND arrays "const unsigned char kFile${n}[] = {\n${bytes}};\n")
  string(APPEND table "    {\"${name}\", kFile${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the viewer's page files; do not edit.
#include \"page_files.h\"

namespace {

${arrays}
const TPageFile kFiles[] = {
${table}};

}  // namespace

const TPageFile* FindPageFile(std::string_view name) {
  for (const TPageFile& file : kFiles)
    if (file.Name == name) return &file;
  return nullptr;
}
")
# Copied only when it differs, so that an unchanged page compiles nothing.
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
