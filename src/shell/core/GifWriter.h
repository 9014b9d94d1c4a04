#pragma once
// A GIF89a writer for screenshots: colours reduced to a fixed 6 × 7 × 6 cube, LZW-packed.
// The imaging library of the toolkit reads GIF but cannot write it.
#include <cstdint>
#include <string>
#include <vector>

namespace ovx {

// rgb: width × height pixels, three bytes each, row by row. Empty when the size is invalid
// (GIF sizes are 16-bit).
std::string EncodeGif(int width, int height, const std::vector<uint8_t>& rgb);

} // namespace ovx
