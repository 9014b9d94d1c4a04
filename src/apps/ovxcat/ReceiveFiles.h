#pragma once
// The files `ovxcat listen --out` stores received streams in. At most a budget of them are
// open at once (a stream beyond it is refused, so its sender retries later), and a stream's
// ".part" file goes away with the stream unless the stream was completed and kept.
#include "filetransfer/TransferFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ovx::cat {

class TReceiveFiles {
public:
    TReceiveFiles(std::string Dir, size_t Budget);
    ~TReceiveFiles();

    struct TOpened {
        std::unique_ptr<TFdStream> Stream; // nullptr: over budget or the file cannot be opened
        std::string Path;
        uint32_t StartPos = 0; // bytes a resumed file already holds, whole packages only
        std::string Error;
    };
    // A stream message: Dir/stream-GUID.part, removed when its stream goes unless kept.
    TOpened OpenPart(uint32_t GUID);
    // A file stream: Dir/task-ID.bin, resumed from what it holds; kept whatever happens.
    TOpened OpenTask(uint32_t TaskID, uint32_t Total);
    // The stream arrived whole: its file stays when the stream is closed.
    void Keep(const TStream* Stream);
    size_t OpenCount();

private:
    TOpened Open(const std::string& Name, bool Resume, uint32_t Total, bool Temporary);

    const std::string FDir;
    const size_t FBudget;
    // Shared with the streams' close hooks, which may run after this object is gone.
    struct TState {
        std::mutex Lock;
        size_t Open = 0;
        std::map<const TStream*, std::string> Temporary;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

} // namespace ovx::cat
