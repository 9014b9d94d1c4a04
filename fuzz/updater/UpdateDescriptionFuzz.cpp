// The update description and the server's messages come from the network: parsing them must
// never crash, and a name judged safe must never reach outside the program folder.
#include "common/TempDir.h"
#include "updater/Un_DownloadInfo.h"
#include "updater/UpdateMessages.h"
#include "updater/UpdatePaths.h"
#include "updater/UpdateSignature.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Removed with everything in it when the fuzzer exits.
const ovx::test::TTempDir Folder;

void CheckName(const std::string& name) {
    if (!ovx::IsSafeRelativeName(name)) return;
    const std::string local = ovx::ToLocalRelative(name);
    if (local.empty() || local[0] == '/') std::abort();
    size_t start = 0;
    for (size_t i = 0; i <= local.size(); ++i)
        if (i == local.size() || local[i] == '/') {
            if (local.compare(start, i - start, "..") == 0 && i - start == 2) std::abort();
            start = i + 1;
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ovx::ParseVersionReply(data, size);
    ovx::ParseFileRequest(data, size);
    CheckName(bytes);
    const std::string path = Folder / "Upkeeper.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const ovx::TDescriptionSeal seal = ovx::ReadDescriptionSeal(path);
    std::string error;
    ovx::VerifyDescription(seal, std::string(64, 'a'), error);
    ovx::TDownloadInfo info(path);
    for (const auto& [name, value] : info.Lines()) {
        CheckName(name);
        CheckName(value);
    }
    if (!ovx::FindUnsafeName(info)) {
        for (const auto& [name, value] : info.Lines())
            if (!ovx::IsSafeRelativeName(name) || !ovx::IsSafeRelativeName(value)) std::abort();
    }
    return 0;
}
