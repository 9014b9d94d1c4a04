#pragma once
// The packed form shared by containers, paper templates and compressed packs: the unpacked
// length as 64-bit little-endian, then one zlib stream at the highest level.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovx {

// Upper bound for what unpacking accepts, so a hostile length prefix or a small stream that
// inflates to gigabytes cannot exhaust memory.
inline constexpr uint32_t kMaxUnpackedSize = 512u * 1024u * 1024u;

// Packs content; never fails short of running out of memory.
std::string PackContent(std::string_view content);

// Unpacks packed bytes. Throws EContainerError when the data is shorter than the prefix, the
// stream is damaged, or it inflates to fewer bytes than the prefix announces.
std::string UnpackContent(std::string_view packed);

// The bytes of a packed file, still packed. Throws EContainerError when it is not a readable
// regular file.
std::string ReadPackedFile(const std::string& fileName);

} // namespace ovx
