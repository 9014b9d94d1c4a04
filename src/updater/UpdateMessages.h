#pragma once
// The two update-server messages of the updater: the file request (206, updater → server)
// and the version reply (211, server → updater or browser; shared with the browser in
// filetransfer/VersionReply.h). Integers are little-endian, texts UTF-16LE in fixed
// zero-filled fields.
#include "filetransfer/VersionReply.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ovx {

constexpr uint8_t kFileRequestCmd = 206;
constexpr size_t kFileRequestSize = 646;
constexpr uint32_t kUpkeeperFileKind = 11;

struct TFileRequest {
    uint32_t FileKind = kUpkeeperFileKind;
    std::string AppName;  // 50 UTF-16 units
    std::string FileName; // last path component, 255 UTF-16 units
    uint32_t Version = 0; // installed version for the description, 0 for files
};

// fileName is cut to its last path component.
std::string BuildFileRequest(const std::string& appName, const std::string& fileName,
                             uint32_t version);
// nullopt unless the data is a 206 message of the right length.
std::optional<TFileRequest> ParseFileRequest(const void* data, size_t size);

} // namespace ovx
