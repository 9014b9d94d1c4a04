#pragma once
// Files at the two ends of a transfer. The sending side opens its file read-only under a
// shared lock; the receiving side opens its target below the target folder without ever
// following a symbolic link, under an exclusive lock, so a file another transfer or program
// holds counts as in use.
#include "transport/Un_Stream.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovx {

// A stream over an owned file descriptor, with positioned reads and writes.
class TFdStream : public TStream {
public:
    explicit TFdStream(int Fd) : FFd(Fd) {}
    ~TFdStream() override;
    TFdStream(const TFdStream&) = delete;
    TFdStream& operator=(const TFdStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    bool SetSize(int64_t NewSize) override;
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override;
    int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count) override;

    bool Flush() override;
    // Writes that continue one another are gathered into blocks of up to Bytes before they
    // reach the file: a received stream arrives 935 bytes at a time, mostly in order. Bytes
    // held back are written by Flush, by any read or size change, and on close. 0: none.
    void SetWriteBuffer(size_t Bytes);

    // Called by the destructor, before the file is closed.
    std::function<void(TFdStream*)> OnClose;
    // Called once, at the first write that does not reach the file (a full disk), with its
    // errno; the stream takes no bytes after it.
    std::function<void(int Error)> OnWriteError;
    // errno of that write, 0 while every write went through.
    int WriteError() const { return FError; }

private:
    int64_t WriteThrough(int64_t Offset, const void* Buffer, int64_t Count);
    int FFd;
    int64_t FPosition = 0;
    std::vector<uint8_t> FPending; // bytes for the file from FPendingAt on
    size_t FPendingCap = 0;
    int64_t FPendingAt = 0;
    bool FFailed = false; // a write failed: later writes fail too
    int FError = 0;
};

// The file to send: a regular file, read-only, shared lock. nullptr when it cannot be opened
// or someone holds it exclusively.
std::unique_ptr<TFdStream> OpenSendFile(const std::string& Path);

struct TTargetOpen {
    std::unique_ptr<TFdStream> Stream; // nullptr on failure
    bool Existed = false;              // an existing file was reopened (resume)
};

// Opens Folder + Name for reading and writing: an existing regular file without truncation,
// otherwise a new one. Name must be a single path component. Fails when the name is taken by
// anything but a regular file (a folder, a symbolic link, a device) or the file is locked.
TTargetOpen OpenTargetFile(const std::string& Folder, const std::string& Name);
// Creates Folder + Name, emptying an existing regular file; same refusals as above.
std::unique_ptr<TFdStream> CreateTargetFile(const std::string& Folder, const std::string& Name);
// How many received files a process keeps open at once: half of what its descriptor limit
// leaves after 16 for sockets and the like, between 1 and 1024.
size_t ReceiveFileBudget();
// Creates the folder and every missing level above it; false when that fails.
bool ForceFolder(const std::string& Folder);

} // namespace ovx
