#pragma once
// Byte streams handed to and from the transport: payloads being sent and receive targets.
#include <cstdint>
#include <memory>
#include <string>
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

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes) : FData(Bytes.begin(), Bytes.end()) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return int64_t(FData.size()); }
    bool SetSize(int64_t NewSize) override;
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override;
    int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count) override;

    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    std::string ToString() const { return std::string(FData.begin(), FData.end()); }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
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
