# Writes OUT, a C++ source that holds the bytes of the file IN as the array
# NAME and its length as NAME_size: a file the build made, built into a program.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
get_filename_component(from "${IN}" NAME)
file(WRITE "${OUT}" "// Made by the build from ${from}: do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const size_t ${NAME}_size = sizeof ${NAME};\n")
