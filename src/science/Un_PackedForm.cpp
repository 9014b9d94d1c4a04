#include "science/Un_PackedForm.h"

#include "platform/Paths.h"
#include "science/ContainerError.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace ovx {

std::string PackContent(std::string_view content) {
    uLongf bound = compressBound(uLong(content.size()));
    std::string out(8 + bound, '\0');
    const uint64_t length = content.size();
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint8_t(length >> (8 * i)));
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 8), &bound,
                             reinterpret_cast<const Bytef*>(content.data()), uLong(content.size()),
                             Z_BEST_COMPRESSION);
    if (rc != Z_OK) throw EContainerError("compression failed");
    out.resize(8 + bound);
    return out;
}

std::string UnpackContent(std::string_view packed) {
    if (packed.size() < 8) throw EContainerError("packed data is shorter than its length prefix");
    uint32_t length = 0; // only the low 32 bits of the prefix count
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(packed[i])) << (8 * i);
    if (length > kMaxUnpackedSize)
        throw EContainerError("packed data announces " + std::to_string(length) +
                              " bytes, more than the accepted maximum");

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EContainerError("cannot start decompression");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 8));
    zs.avail_in = uInt(packed.size() - 8);

    // Grow the output as data arrives instead of trusting the prefix for the allocation.
    std::string out;
    out.resize(std::min<size_t>(length, 64 * 1024) + 1);
    size_t produced = 0;
    bool damaged = false;
    std::string reason;
    while (true) {
        if (produced == out.size())
            out.resize(std::min<size_t>(out.size() * 2, size_t(length) + 1));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            damaged = true;
            reason = zs.msg != nullptr ? zs.msg : "bad stream";
            break;
        }
        // More than announced: the prefix wins and the rest is ignored.
        if (produced > length) break;
        if (zs.avail_in == 0) break; // input ended inside the stream
    }
    inflateEnd(&zs);
    if (damaged) throw EContainerError("packed data is damaged (" + reason + ")");
    if (produced < length)
        throw EContainerError("packed data holds " + std::to_string(produced) +
                              " bytes, fewer than the " + std::to_string(length) + " announced");
    out.resize(length);
    return out;
}

std::string ReadPackedFile(const std::string& fileName) {
    std::error_code ec;
    std::string packed;
    if (!std::filesystem::is_regular_file(fileName, ec) || !ReadWholeFile(fileName, packed))
        throw EContainerError("cannot read \"" + fileName + "\"");
    return packed;
}

} // namespace ovx
