# Turns a text file into a C++ source that defines it as a std::string_view.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cc -DNAME=symbol -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace tessarin {\n"
  "static const char kBytes[] = {${bytes} 0};\n"
  "extern const std::string_view ${NAME}(kBytes, ${size});\n"
  "}  // namespace tessarin\n")
