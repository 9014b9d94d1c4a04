// Offer texts, the names they carry and compressed packs, as a peer could send them.
#include "filetransfer/CompressedPack.h"
#include "filetransfer/TransferTask.h"

#include <cstdlib>
#include <string>

using namespace ovx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto fileId = ParseOfferFileID(text);
    if (auto offer = ParseOffer(text)) {
        // A parsed offer names the same FileID and survives a round trip unchanged.
        if (!fileId || *fileId != offer->FileID) std::abort();
        auto again = ParseOffer(FormatOffer(*offer));
        if (!again || again->FileName != offer->FileName || again->FileID != offer->FileID)
            std::abort();
        TTransferTask task;
        task.SetFileName(offer->FileName);
        const std::string kept = task.GetFileName();
        const std::string name = SafeLastName(kept);
        // A name that passes can only name a plain entry of the target folder.
        if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos ||
                              name.find('\0') != std::string::npos))
            std::abort();
        TTargetFolders folders;
        folders.RecvFilePath = "/r/";
        const std::string folder =
            TargetFolderOf(folders, offer->FileCMD, offer->FromID, offer->ToID, offer->TeamID, '/');
        if (folder.rfind("/r/", 0) != 0 || folder.back() != '/') std::abort();
    }
    if (auto unpacked = ReadCompressedPack(data, size, 1 << 20)) {
        auto packed = MakeCompressedPack(unpacked->data(), unpacked->size(), 0);
        if (!packed || ReadCompressedPack(packed->data(), packed->size(), 1 << 20) != unpacked)
            std::abort();
    }
    return 0;
}
