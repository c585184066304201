#pragma once

// libdeflate gives a Huffman block with no match a distance code without
// codewords, which zlib takes but libmspack (cabextract) refuses; zlib
// itself always writes two codewords at least. Finds such blocks in a raw
// deflate stream, reading only the block headers and, to reach the next
// header, the symbols of every block but the last.

#include <cstddef>

namespace platform::cabinet {

// True when some Huffman block of the stream has a literal/length or
// distance code of fewer than two codewords, or the stream cannot be walked.
bool HasLoneCodeword(const unsigned char* stream, std::size_t size);

}  // namespace platform::cabinet
