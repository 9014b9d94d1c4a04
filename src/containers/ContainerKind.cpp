#include "containers/ContainerKind.h"

#include "containers/Un_ContainerBytes.h"
#include "containers/Un_ContainerCore.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"

namespace ovx {

TContainerKind DetectContainerKind(std::string_view content) {
    if (content.empty()) return TContainerKind::Empty;
    if (content.size() < 16) return TContainerKind::Unknown;
    const int32_t count = ReadInt32Le(content, 8);
    const int64_t headLen = ReadInt32Le(content, 12);
    if (count < 0 || count > kMaxEntries) return TContainerKind::Unknown;
    const int64_t records = int64_t(kEntryRecordSize) * count;
    if (headLen == int64_t(kCopyHeadSize) + records && content.size() >= kCopyHeadSize)
        return TContainerKind::ResourcePack;
    if (headLen == int64_t(kDocHeadSize) + records && content.size() >= kDocHeadSize)
        return TContainerKind::Paper;
    return TContainerKind::Unknown;
}

const char* ContainerKindName(TContainerKind kind) {
    switch (kind) {
    case TContainerKind::Empty:
        return "empty";
    case TContainerKind::ResourcePack:
        return "resource";
    case TContainerKind::Paper:
        return "paper";
    case TContainerKind::Unknown:
        break;
    }
    return "unknown";
}

} // namespace ovx
