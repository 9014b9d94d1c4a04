#include "containers/Un_PackedForm.h"

#include "containers/ContainerError.h"
#include "platform/Paths.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace ovx {
namespace {

constexpr size_t kChunk = 64 * 1024;
// zlib's best ratio is a little over 1000:1; more content than this from a packed size is
// impossible, so the announced length is reserved only up to it.
constexpr uint64_t kMaxInflateRatio = 1032;

// Supplies up to `capacity` packed bytes into `buffer`; 0 at the end.
using TReader = std::function<size_t(char* buffer, size_t capacity)>;

class TInflateStream {
public:
    TInflateStream() {
        if (inflateInit(&FStream) != Z_OK) throw EContainerError("cannot start decompression");
    }
    ~TInflateStream() { inflateEnd(&FStream); }
    TInflateStream(const TInflateStream&) = delete;
    TInflateStream& operator=(const TInflateStream&) = delete;
    z_stream* operator->() { return &FStream; }
    z_stream* get() { return &FStream; }

private:
    z_stream FStream{};
};

size_t ReadFull(const TReader& read, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const size_t n = read(buffer + got, size - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// packedSize bounds the reservation; startBytes/checkStart as for UnpackFile.
std::string Unpack(const TReader& read, uint64_t packedSize, size_t startBytes,
                   const TStartCheck& checkStart, uint32_t maxLength) {
    char prefix[8];
    if (ReadFull(read, prefix, 8) < 8)
        throw EContainerError("packed data is shorter than its length prefix");
    uint32_t length = 0; // only the low 32 bits of the prefix count
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(prefix[i])) << (8 * i);
    if (length > std::min(maxLength, kMaxUnpackedSize))
        throw EContainerTooLarge("packed data announces " + std::to_string(length) +
                                 " bytes, more than the accepted maximum");

    // Reserved, not filled: pages are only touched as content arrives, and the content never
    // has to move to a larger buffer on its way.
    std::string out;
    out.reserve(size_t(std::min<uint64_t>(length, packedSize * kMaxInflateRatio + 64)));
    TInflateStream zs;
    const auto input = std::make_unique<char[]>(kChunk);
    const auto output = std::make_unique<char[]>(kChunk);
    bool ended = false;      // the stream reached its end marker and checksum
    bool overflowed = false; // the stream holds more than announced; the prefix wins
    bool checked = !checkStart;
    std::string reason;
    int rc = Z_OK;
    while (!ended && !overflowed) {
        if (zs->avail_in == 0) {
            zs->avail_in = uInt(read(input.get(), kChunk));
            zs->next_in = reinterpret_cast<Bytef*>(input.get());
            if (zs->avail_in == 0) break; // input ended inside the stream
        }
        zs->next_out = reinterpret_cast<Bytef*>(output.get());
        zs->avail_out = uInt(kChunk);
        rc = inflate(zs.get(), Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            reason = zs->msg != nullptr ? zs->msg : "bad stream";
            break;
        }
        const size_t produced = kChunk - zs->avail_out;
        const size_t room = length - out.size();
        out.append(output.get(), std::min(produced, room));
        overflowed = produced > room;
        ended = rc == Z_STREAM_END;
        if (!checked && (out.size() >= startBytes || out.size() == length || ended)) {
            checked = true;
            checkStart(std::string_view(out).substr(0, std::min(out.size(), startBytes)));
        }
    }
    if (!reason.empty()) throw EContainerError("packed data is damaged (" + reason + ")");
    if (out.size() < length)
        throw EContainerError("packed data holds " + std::to_string(out.size()) +
                              " bytes, fewer than the " + std::to_string(length) + " announced");
    // A stream cut anywhere before its checksum is as damaged as one with a wrong checksum.
    if (!ended && !overflowed)
        throw EContainerError("packed data is damaged (the stream ends before its checksum)");
    if (!checked) checkStart(std::string_view(out).substr(0, std::min(out.size(), startBytes)));
    return out;
}

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string PackContent(std::initializer_list<std::string_view> pieces) {
    uint64_t length = 0;
    for (const std::string_view piece : pieces)
        length += piece.size();
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw EContainerError("compression failed");
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint8_t(length >> (8 * i)));
    // Output grows as it is produced: well-packing content never costs its own size twice.
    const auto chunk = std::make_unique<char[]>(kChunk);
    const auto drain = [&](int flush) {
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.get());
            zs.avail_out = uInt(kChunk);
            rc = deflate(&zs, flush);
            out.append(chunk.get(), kChunk - zs.avail_out);
        } while (rc == Z_OK && (zs.avail_in != 0 || zs.avail_out == 0 || flush == Z_FINISH));
        return rc;
    };
    int rc = Z_OK;
    for (const std::string_view piece : pieces) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = uInt(piece.size());
        rc = drain(Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    if (rc == Z_OK || rc == Z_BUF_ERROR) rc = drain(Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw EContainerError("compression failed");
    return out;
}

std::string UnpackContent(std::string_view packed, uint32_t maxLength) {
    size_t at = 0;
    const TReader read = [&](char* buffer, size_t capacity) {
        const size_t n = std::min(capacity, packed.size() - at);
        std::copy_n(packed.data() + at, n, buffer);
        at += n;
        return n;
    };
    return Unpack(read, packed.size(), 0, {}, maxLength);
}

std::string UnpackFile(const std::string& fileName, size_t startBytes,
                       const TStartCheck& checkStart, uint32_t maxLength) {
    std::error_code ec;
    std::unique_ptr<std::FILE, TFileCloser> file(std::filesystem::is_regular_file(fileName, ec)
                                                     ? std::fopen(fileName.c_str(), "rb")
                                                     : nullptr);
    if (!file) throw EContainerError("cannot read \"" + fileName + "\"");
    const uint64_t size = std::filesystem::file_size(fileName, ec);
    const TReader read = [&](char* buffer, size_t capacity) {
        return std::fread(buffer, 1, capacity, file.get());
    };
    std::string content = Unpack(read, ec ? 0 : size, startBytes, checkStart, maxLength);
    if (std::ferror(file.get())) throw EContainerError("cannot read \"" + fileName + "\"");
    return content;
}

std::string ReadPackedFile(const std::string& fileName) {
    std::error_code ec;
    std::string packed;
    if (!std::filesystem::is_regular_file(fileName, ec) || !ReadWholeFile(fileName, packed))
        throw EContainerError("cannot read \"" + fileName + "\"");
    return packed;
}

} // namespace ovx
