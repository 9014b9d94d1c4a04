#pragma once
#include <string_view>

namespace ovx {

enum class TContainerKind { Empty, ResourcePack, Paper, Unknown };

// Tells the two container kinds apart by their unpacked content: both keep FileCount at
// offset 8 and HeadLen at 12, and the header sizes (56 and 108) make HeadLen unambiguous.
TContainerKind DetectContainerKind(std::string_view content);
const char* ContainerKindName(TContainerKind kind);

} // namespace ovx
