# Writes a C++ source that holds the bytes of one file as a constant array:
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DSYMBOL=<name> -P embed-file.cmake
# The source defines, in namespace tarrowin, `extern const unsigned char
# <SYMBOL>[]` and `extern const size_t <SYMBOL>Size`.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
# One line per 16 bytes keeps the source readable by editors and compilers.
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
get_filename_component(_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${_name} by cmake/embed-file.cmake; do not edit.
#include <cstddef>

namespace tarrowin {

extern const unsigned char ${SYMBOL}[];
extern const size_t ${SYMBOL}Size;

alignas(16) const unsigned char ${SYMBOL}[] = {
${_bytes}
};
const size_t ${SYMBOL}Size = ${_size};

} // namespace tarrowin
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
