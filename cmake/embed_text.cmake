# Turns a text file into a C header that defines one NUL-terminated char
# array, so OpenCL C stays in its own .cl file and is compiled into the binary.
# Usage: cmake -DINPUT=in.cl -DOUTPUT=out.h -DNAME=symbol -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],){16}" "\\0\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "#pragma once\n"
  "static const char ${NAME}[] = {\n${bytes}0x00};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
