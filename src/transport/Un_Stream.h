#pragma once
// Byte streams handed to and from the transport: payloads being sent and receive targets.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Returns the bytes read/written (fewer at the end of the stream or on an error).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Returns the new position, or -1 on an error.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t Size();
    virtual bool SetSize(int64_t NewSize) = 0;
    // Positioned access; the defaults seek first, file streams avoid the extra call.
    virtual int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count);
    virtual int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count);
    // Hands written bytes still held back to their store; false when that failed.
    virtual bool Flush() { return true; }

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
};

// A growable stream in memory. Large buffers are anonymous mappings that grow with mremap:
// they are remapped rather than copied as a received message fills them, and pages nothing
// was written to cost no memory, so a message whose late packages arrive first does not make
// the process hold its whole announced size.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes);
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    // False (and unchanged) when the memory cannot be had.
    bool SetSize(int64_t NewSize) override;
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override;
    int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count) override;

    uint8_t* Memory() { return FData; }
    const uint8_t* Memory() const { return FData; }
    std::string ToString() const {
        return std::string(reinterpret_cast<char*>(FData), size_t(FSize));
    }

private:
    // Room for at least Needed bytes; growing by half again unless Exact.
    bool Reserve(int64_t Needed, bool Exact = false);
    // Zeroes [From, To) where the buffer may hold old bytes.
    void ZeroRange(int64_t From, int64_t To);
    uint8_t* FData = nullptr;
    int64_t FSize = 0;
    int64_t FCapacity = 0;
    int64_t FPosition = 0;
    bool FMapped = false;   // FData is a mapping of FCapacity bytes, not a heap block
    int64_t FDirtyEnd = 0;  // a mapping reads as zero from here on (never written)
    int64_t FPopulated = 0; // pages below this offset have been faulted in ahead of writes
};

// A file on disk.
class TFileStream : public TStream {
public:
    enum TMode {
        fmOpenRead,      // existing file, read only
        fmOpenReadWrite, // existing file, no truncation
        fmCreate,        // created or truncated, read/write
    };
    // nullptr when the file cannot be opened; errno tells why.
    static std::unique_ptr<TFileStream> Open(const std::string& Path, TMode Mode);
    ~TFileStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    bool SetSize(int64_t NewSize) override;
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override;
    int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count) override;
    const std::string& FileName() const { return FPath; }

private:
    TFileStream(int Fd, std::string Path) : FFd(Fd), FPath(std::move(Path)) {}
    int FFd;
    std::string FPath;
};

} // namespace ovx
