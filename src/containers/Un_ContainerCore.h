#pragma once
// What the resource pack and the paper container share: up to 300 named entries whose bytes
// lie back to back in one data area, behind a kind-specific header.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ovx {

inline constexpr int kMaxEntries = 300;
inline constexpr size_t kEntryRecordSize = 268;
inline constexpr size_t kMaxEntryNameBytes = 255;

// One entry record. The name is kept as stored (ANSI code page bytes) and, for lookups, as
// UTF-8.
struct TFileRecord {
    std::string FileName;
    std::string Utf8Name;
    int32_t Position = 0;
    int32_t Size = 0;
    int32_t Group = 0;
};

class TContainerCore {
public:
    virtual ~TContainerCore() = default;

    // Empties the container: no entries, a fresh header, no data.
    void Init();
    // Parses content that is already unpacked. Throws EContainerError; the container is
    // unchanged then. Content given as a temporary becomes the data area without a copy.
    void LoadFromContent(std::string_view Content) { Parse(Content); }
    void LoadFromContent(std::string&& Content) { Parse(std::move(Content)); }
    // Reads, unpacks and parses a whole file. Throws EContainerError.
    void LoadFromFile(const std::string& MyFileName);

    // Nothing happens and false comes back when SourceFile does not exist. An empty cFileName
    // becomes SourceFile. Throws EContainerError when the file cannot be read or the add is
    // refused.
    bool CopyFromFile(const std::string& SourceFile, std::string_view ReNameFile,
                      std::string_view cFileName, int32_t cGroup);
    // Adds an entry holding Buffer. Names are UTF-8. Throws EContainerError, changing nothing,
    // when the container is full or would grow beyond what can be read back.
    void CopyFromStream(std::string_view cFileName, std::string_view ReNameFile,
                        std::string_view Buffer, int32_t cGroup);

    // Copy the bytes of entry I; false (and nothing written) when I is not an entry.
    bool SaveToStream(int I, std::string& Buffer) const;
    bool SaveToFile(int I, const std::string& FileDir) const;

    std::string GetFileText(std::string_view FileName) const; // UTF-8; empty when missing
    int GetFileNo(std::string_view MyFileName) const;         // ignores letter case
    std::string GetFileName(int I) const;                     // UTF-8
    std::string GetRawFileName(int I) const;                  // as stored (ANSI)
    int32_t GetGroup(int I) const;
    int32_t GetPosition(int I) const;
    int32_t GetSize(int I) const;
    int GetFileCount() const { return FileCountField(); }
    int32_t GetMaxGroup() const;
    int32_t GetGroupFromFileName(std::string_view sFileName) const; // letter case counts
    // Returns how many entries were removed.
    int DeleteFiles(std::string_view SourceFile);

    const std::string& DataArea() const { return FBuffer; }

protected:
    // Header access for the shared logic; both kinds keep FileCount and HeadLen.
    virtual size_t HeaderSize() const = 0;
    virtual int32_t FileCountField() const = 0;
    virtual void SetCountFields(int32_t FileCount, int32_t HeadLen) = 0;
    virtual void ResetHeader() = 0;
    virtual void ReadHeader(std::string_view header) = 0;
    virtual void WriteHeader(std::string& out) const = 0;
    virtual void OnEntryAdded() {}

    void InitEntries();
    // Validates the whole content first, then replaces header, entries and data area; on an
    // error (EContainerError) the container is left as it was.
    void Parse(std::string_view content);
    void Parse(std::string&& content);
    // The packed form of header, used entry records and data area (of nothing when there are
    // no entries), packed without first copying them into one buffer.
    std::string PackedContent() const;

    std::array<TFileRecord, kMaxEntries> Data{};
    std::string FBuffer;

private:
    // Throws EContainerError when one more entry of size bytes does not fit.
    void CheckRoomFor(uint64_t size) const;
    void AddRecord(std::string_view cFileName, std::string_view ReNameFile, int32_t Size,
                   int32_t cGroup);
    // owned, when given, holds content and is moved into the data area.
    void ParseContent(std::string_view content, std::string* owned);
    void RemoveEntry(int I);
    bool IsEntry(int I) const { return I >= 0 && I < FileCountField() && I < kMaxEntries; }
};

} // namespace ovx
