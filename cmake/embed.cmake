# Turns any file, text or binary, into a C++ source that defines its bytes as
# a std::string_view (read as hex, so every byte value comes through), and,
# when HASH_NAME is given, their SHA-256 in lower-case hex as another.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cc -DNAME=symbol
#              [-DHASH_NAME=symbol] -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
set(hash_line "")
if(HASH_NAME)
  file(SHA256 "${INPUT}" hash)
  set(hash_line "extern const std::string_view ${HASH_NAME}(\"${hash}\");\n")
endif()
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace tessarin {\n"
  "static const char kBytes[] = {${bytes} 0};\n"
  "extern const std::string_view ${NAME}(kBytes, ${size});\n"
  "${hash_line}"
  "}  // namespace tessarin\n")
