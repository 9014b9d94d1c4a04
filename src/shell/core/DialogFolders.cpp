#include "shell/core/DialogFolders.h"

#include "platform/InstalledProgram.h"

#include <filesystem>

namespace ovx {

namespace fs = std::filesystem;

TDialogFolders::TDialogFolders(std::string fallback) : FFallback(std::move(fallback)) {}

std::string TDialogFolders::StartFolder(const std::string& kind) const {
    std::error_code ec;
    if (auto it = FLast.find(kind); it != FLast.end() && fs::is_directory(it->second, ec))
        return it->second;
    if (fs::is_directory(FFallback, ec)) return FFallback;
    // No documents folder yet: its parent (the home folder) is the nearest useful place.
    const fs::path parent = fs::path(FFallback).parent_path().parent_path();
    return fs::is_directory(parent, ec) ? parent.string() : std::string();
}

void TDialogFolders::Remember(const std::string& kind, const std::string& chosenFile) {
    const fs::path folder = fs::path(chosenFile).parent_path();
    if (!folder.empty()) FLast[kind] = folder.string();
}

TDialogFolders& ProgramDialogFolders() {
    static TDialogFolders folders(UserDocumentsDir());
    return folders;
}

} // namespace ovx
