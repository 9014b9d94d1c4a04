/*
 * Encodes RGB pixels as a single-image GIF in a string. Each pixel is reduced to an index into a
 * fixed palette, LZW coding turns strings of indices into codes, and TBitPacker cuts the codes
 * into blocks. The palette written to the header must match PaletteIndex, or the colours come out
 * wrong.
 */
#include "shell/core/GifWriter.h"

#include <array>
#include <memory>

namespace ovx {
namespace {

constexpr int kRed = 6, kGreen = 7, kBlue = 6; // 252 colours

// Rounds each channel to its nearest level: red 128 gives (640 + 127) / 255 = 3 on the scale of 0
// to 5. The largest index is (5 * 7 + 6) * 6 + 5 = 251.
uint8_t PaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    const int ri = (r * (kRed - 1) + 127) / 255;
    const int gi = (g * (kGreen - 1) + 127) / 255;
    const int bi = (b * (kBlue - 1) + 127) / 255;
    return uint8_t((ri * kGreen + gi) * kBlue + bi);
}

void PutWord(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Packs codes least significant bit first into 255-byte sub-blocks.
class TBitPacker {
public:
    explicit TBitPacker(std::string& out) : FOut(out) {}
    // At most 7 bits are left over from the last call, so with a 12-bit code no more than 19 of
    // the 32 are in use.
    void Put(int code, int width) {
        FBits |= uint32_t(code) << FCount;
        FCount += width;
        while (FCount >= 8) {
            Byte(uint8_t(FBits & 0xFF));
            FBits >>= 8;
            FCount -= 8;
        }
    }
    // The last byte is padded with zero bits, and a block of length zero ends the data.
    void Finish() {
        if (FCount > 0) Byte(uint8_t(FBits & 0xFF));
        if (!FBlock.empty()) Flush();
        FOut += '\0';
    }

private:
    void Byte(uint8_t b) {
        FBlock += char(b);
        if (FBlock.size() == 255) Flush();
    }
    void Flush() {
        FOut += char(FBlock.size());
        FOut += FBlock;
        FBlock.clear();
    }
    std::string& FOut;
    std::string FBlock;
    uint32_t FBits = 0;
    int FCount = 0;
};

} // namespace

std::string EncodeGif(int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        rgb.size() < size_t(width) * size_t(height) * 3)
        return {};
    std::string out = "GIF89a";
    PutWord(out, width);
    PutWord(out, height);
    out += char(0xF7); // global colour table of 256 entries, 8 bits per colour
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        // Undoes PaletteIndex; entries 252 to 255 are black filler.
        const int r = i / (kGreen * kBlue), g = (i / kBlue) % kGreen, b = i % kBlue;
        const bool used = i < kRed * kGreen * kBlue;
        out += char(used ? r * 255 / (kRed - 1) : 0);
        out += char(used ? g * 255 / (kGreen - 1) : 0);
        out += char(used ? b * 255 / (kBlue - 1) : 0);
    }
    out += ',';
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out += '\0';
    out += char(8); // minimum code size

    // Added codes start at 258, which is why 0 can mean unknown in the table. It takes 2 MiB and
    // therefore lives on the heap.
    constexpr int kClear = 256, kEnd = 257, kMaxCode = 4096;
    // next[code * 256 + byte]: the code of string(code) + byte, 0 when not yet known.
    auto next = std::make_unique<std::array<uint16_t, kMaxCode * 256>>();
    TBitPacker bits(out);
    int width_ = 9, nextCode = kEnd + 1;
    auto reset = [&] {
        next->fill(0);
        width_ = 9;
        nextCode = kEnd + 1;
    };
    bits.Put(kClear, width_);
    const size_t count = size_t(width) * size_t(height);
    int prefix = PaletteIndex(rgb[0], rgb[1], rgb[2]);
    for (size_t p = 1; p < count; ++p) {
        const uint8_t c = PaletteIndex(rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]);
        const uint16_t known = (*next)[size_t(prefix) * 256 + c];
        if (known) {
            prefix = known;
            continue;
        }
        bits.Put(prefix, width_);
        (*next)[size_t(prefix) * 256 + c] = uint16_t(nextCode);
        // The table has outgrown the code width: later codes take one bit more.
        if (nextCode == (1 << width_) && width_ < 12) ++width_;
        // Codes end at 12 bits, so once 4095 is given out the decoder is told to start afresh. The
        // clear code must go out at the old width, before reset() returns to 9.
        if (++nextCode == kMaxCode) {
            bits.Put(kClear, width_);
            reset();
        }
        prefix = c;
    }
    // The loop writes a string only when it breaks off, so the last one is still pending here.
    bits.Put(prefix, width_);
    bits.Put(kEnd, width_);
    bits.Finish();
    out += ';';
    return out;
}

} // namespace ovx
