#pragma once
// The packed form shared by containers, paper templates and compressed packs: the unpacked
// length as 64-bit little-endian, then one zlib stream at the highest level.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ovx {

// Upper bound for what unpacking accepts, so a hostile length prefix or a small stream that
// inflates to gigabytes cannot exhaust memory.
inline constexpr uint32_t kMaxUnpackedSize = 512u * 1024u * 1024u;

// Packs content given in pieces (packed as if they were one); never fails short of running
// out of memory.
std::string PackContent(std::initializer_list<std::string_view> pieces);
inline std::string PackContent(std::string_view content) {
    return PackContent({content});
}

// Unpacks packed bytes. Throws EContainerError when the data is shorter than the prefix, the
// stream is damaged or cut before its end, or it inflates to fewer bytes than the prefix
// announces.
// maxLength, when smaller, lowers the accepted maximum; past it EContainerTooLarge is thrown
// before anything is unpacked.
std::string UnpackContent(std::string_view packed, uint32_t maxLength = kMaxUnpackedSize);

// Sees the first bytes of the content (startBytes of them, or the whole content when it is
// shorter) before the rest is unpacked; throws to stop.
using TStartCheck = std::function<void(std::string_view start)>;

// Reads and unpacks a packed file piece by piece, so a file that is not in packed form, or
// whose content fails checkStart, is refused after its first bytes. Same errors as
// UnpackContent, and EContainerError when it is not a readable regular file.
std::string UnpackFile(const std::string& fileName, size_t startBytes = 0,
                       const TStartCheck& checkStart = {}, uint32_t maxLength = kMaxUnpackedSize);

// The bytes of a packed file, still packed. Throws EContainerError when it is not a readable
// regular file.
std::string ReadPackedFile(const std::string& fileName);

} // namespace ovx
