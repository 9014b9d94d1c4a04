/*
 * Opens the files that received streams are written to and counts the open ones against a budget.
 * Both public openers go through Open, which takes a slot before it touches the disk; the stream's
 * close hook gives the slot back and removes a temporary file. Keep has to come before the stream
 * closes, because the hook looks the path up at that moment.
 */
#include "apps/ovxcat/ReceiveFiles.h"

#include "transport/Un_PackProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx::cat {

TReceiveFiles::TReceiveFiles(std::string Dir, size_t Budget)
    : FDir(std::move(Dir)), FBudget(Budget) {}

TReceiveFiles::~TReceiveFiles() = default;

TReceiveFiles::TOpened TReceiveFiles::OpenPart(uint32_t GUID) {
    return Open("stream-" + std::to_string(GUID) + ".part", false, 0, true);
}

TReceiveFiles::TOpened TReceiveFiles::OpenTask(uint32_t TaskID, uint32_t Total) {
    return Open("task-" + std::to_string(TaskID) + ".bin", true, Total, false);
}

TReceiveFiles::TOpened TReceiveFiles::Open(const std::string& Name, bool Resume, uint32_t Total,
                                           bool Temporary) {
    TOpened result;
    result.Path = (std::filesystem::path(FDir) / Name).string();
    {
        std::lock_guard g(FState->Lock);
        if (FState->Open >= FBudget) {
            result.Error = "too many files open";
            return result;
        }
        ++FState->Open; // taken now, given back by the close hook or below
    }
    int fd = -1;
    if (Resume) fd = ::open(result.Path.c_str(), O_RDWR | O_CLOEXEC);
    const bool resumed = fd >= 0;
    // A task file that could not be opened for resuming is created empty here, and StartPos stays
    // 0.
    if (fd < 0) fd = ::open(result.Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.Error = std::strerror(errno);
        std::lock_guard g(FState->Lock);
        // Without a stream no close hook will ever run, so the slot is returned by hand.
        --FState->Open;
        return result;
    }
    result.Stream = std::make_unique<TFdStream>(fd);
    // Packages arrive 935 bytes at a time, mostly in order: written in blocks.
    result.Stream->SetWriteBuffer(128 << 10);
    if (resumed) {
        const int64_t held = std::min<int64_t>(result.Stream->Size(), Total);
        // Rounds down to a package boundary: with packages of 935 bytes, 2000 held bytes give 2 *
        // 935 = 1870, and the partial third package is received again.
        result.StartPos = uint32_t(held / int64_t(PackDataSize) * int64_t(PackDataSize));
    }
    std::weak_ptr<TState> weak = FState;
    if (Temporary) {
        std::lock_guard g(FState->Lock);
        FState->Temporary[result.Stream.get()] = result.Path;
    }
    result.Stream->OnClose = [weak](TFdStream* s) {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard g(state->Lock);
        --state->Open;
        auto it = state->Temporary.find(s);
        if (it == state->Temporary.end()) return;
        ::unlink(it->second.c_str());
        state->Temporary.erase(it);
    };
    return result;
}

void TReceiveFiles::Keep(const TStream* Stream) {
    std::lock_guard g(FState->Lock);
    // With its entry gone, the close hook still frees the slot but finds no path to unlink.
    FState->Temporary.erase(Stream);
}

size_t TReceiveFiles::OpenCount() {
    std::lock_guard g(FState->Lock);
    return FState->Open;
}

} // namespace ovx::cat
