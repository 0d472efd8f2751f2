# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name [-DEXPECTED_SIZE=n] -P embed_bytes.cmake
# Writes a C++ source that defines `const std::uint8_t SYMBOL[]` and `SYMBOL_size` with INPUT's bytes. For
# small inputs only (icons); large bundles go through the asset generator instead.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(DEFINED EXPECTED_SIZE AND NOT size EQUAL EXPECTED_SIZE)
  message(FATAL_ERROR "${INPUT} has ${size} bytes, expected ${EXPECTED_SIZE}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} by cmake/embed_bytes.cmake.\n#include <cstddef>\n#include <cstdint>\n\n"
  "extern const std::uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\n"
  "const std::uint8_t ${SYMBOL}[] = {\n  ${bytes}\n};\nconst std::size_t ${SYMBOL}_size = ${size};\n")
