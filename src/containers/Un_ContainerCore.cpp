#include "containers/Un_ContainerCore.h"

#include "containers/ContainerError.h"
#include "containers/Un_ContainerBytes.h"
#include "containers/Un_PackedForm.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ovx {
namespace {

std::string_view ExtractFileName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasFileExtension(std::string_view name) {
    const std::string_view file = ExtractFileName(name);
    const size_t dot = file.rfind('.');
    return dot != std::string_view::npos && dot + 1 < file.size();
}

bool HasNonAscii(std::string_view text) {
    for (const char c : text)
        if (uint8_t(c) >= 0x80) return true;
    return false;
}

// Letter case ignored; the full Unicode comparison only runs when a name is not plain ASCII.
bool SameName(std::string_view a, std::string_view b) {
    if (SameTextAscii(a, b)) return true;
    return (HasNonAscii(a) || HasNonAscii(b)) && SameText(a, b);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

void TContainerCore::InitEntries() {
    for (TFileRecord& record : Data)
        record = TFileRecord{};
}

void TContainerCore::Init() {
    InitEntries();
    ResetHeader();
    FBuffer.clear();
}

void TContainerCore::Parse(std::string_view content) {
    ParseContent(content, nullptr);
}

void TContainerCore::Parse(std::string&& content) {
    std::string owned = std::move(content);
    ParseContent(owned, &owned);
}

void TContainerCore::ParseContent(std::string_view content, std::string* owned) {
    const size_t headerSize = HeaderSize();
    // What this program writes for a container without entries.
    if (content.empty()) {
        Init();
        return;
    }
    if (content.size() < headerSize)
        throw EContainerError("container is shorter than its header (" +
                              std::to_string(content.size()) + " of " + std::to_string(headerSize) +
                              " bytes)");
    const int32_t fileCount = ReadInt32Le(content, 8);
    const int32_t headLen = ReadInt32Le(content, 12);
    if (fileCount < 0) {
        Init();
        return;
    }
    if (fileCount > kMaxEntries)
        throw EContainerError("container is damaged: " + std::to_string(fileCount) +
                              " entries, at most " + std::to_string(kMaxEntries) + " are possible");
    const size_t tableEnd = headerSize + kEntryRecordSize * size_t(fileCount);
    if (size_t(uint32_t(headLen)) != tableEnd && !(fileCount == 0 && headLen == 0))
        throw EContainerError("container is damaged: header length " + std::to_string(headLen) +
                              " does not match " + std::to_string(fileCount) + " entries");
    if (content.size() < tableEnd)
        throw EContainerError("container is shorter than its entry table");

    const std::string_view dataArea = content.substr(tableEnd);
    std::array<TFileRecord, kMaxEntries> records{};
    int64_t expected = 0;
    for (int32_t i = 0; i < fileCount; ++i) {
        const size_t at = headerSize + kEntryRecordSize * size_t(i);
        TFileRecord& record = records[size_t(i)];
        record.FileName = ReadShortString(content, at, 256);
        record.Utf8Name = AnsiToUtf8(record.FileName);
        record.Position = ReadInt32Le(content, at + 256);
        record.Size = ReadInt32Le(content, at + 260);
        record.Group = ReadInt32Le(content, at + 264);
        // Entries lie back to back from position 0; anything else would let later edits and
        // reads point outside the data area.
        if (record.Size < 0 || record.Position != expected ||
            expected + record.Size > int64_t(dataArea.size()))
            throw EContainerError("container is damaged: entry " + std::to_string(i + 1) +
                                  " lies outside the data area");
        expected += record.Size;
    }

    ResetHeader();
    ReadHeader(content.substr(0, headerSize));
    SetCountFields(fileCount, int32_t(tableEnd));
    Data = std::move(records);
    // Bytes after the last entry belong to no entry; keeping them would misplace the next add.
    if (owned != nullptr) {
        owned->erase(0, tableEnd);
        owned->resize(size_t(expected));
        FBuffer = std::move(*owned);
    } else {
        FBuffer.assign(dataArea.substr(0, size_t(expected)));
    }
}

void TContainerCore::LoadFromFile(const std::string& MyFileName) {
    Parse(UnpackFile(MyFileName));
}

std::string TContainerCore::PackedContent() const {
    const int count = FileCountField();
    if (count <= 0) return PackContent(std::string_view());
    std::string out(HeaderSize() + kEntryRecordSize * size_t(count), '\0');
    WriteHeader(out);
    for (int i = 0; i < count; ++i) {
        const size_t at = HeaderSize() + kEntryRecordSize * size_t(i);
        const TFileRecord& record = Data[size_t(i)];
        WriteShortString(out, at, 256, record.FileName);
        WriteInt32Le(out, at + 256, uint32_t(record.Position));
        WriteInt32Le(out, at + 260, uint32_t(record.Size));
        WriteInt32Le(out, at + 264, uint32_t(record.Group));
    }
    return PackContent({out, FBuffer});
}

bool TContainerCore::CopyFromFile(const std::string& SourceFile, std::string_view ReNameFile,
                                  std::string_view cFileName, int32_t cGroup) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(SourceFile, ec)) return false;
    std::ifstream in(SourceFile, std::ios::binary);
    const uint64_t size = std::filesystem::file_size(SourceFile, ec);
    if (!in || ec) throw EContainerError("cannot read \"" + SourceFile + "\"");
    CheckRoomFor(size);
    // Read straight into the data area, so a large file is never held twice.
    const size_t start = FBuffer.size();
    FBuffer.resize(start + size_t(size));
    in.read(FBuffer.data() + start, std::streamsize(size));
    if (size_t(in.gcount()) != size || in.peek() != std::char_traits<char>::eof()) {
        FBuffer.resize(start);
        throw EContainerError("cannot read \"" + SourceFile + "\" (it changed while being read)");
    }
    AddRecord(cFileName.empty() ? std::string_view(SourceFile) : cFileName, ReNameFile,
              int32_t(size), cGroup);
    return true;
}

void TContainerCore::CopyFromStream(std::string_view cFileName, std::string_view ReNameFile,
                                    std::string_view Buffer, int32_t cGroup) {
    CheckRoomFor(Buffer.size());
    FBuffer.append(Buffer);
    AddRecord(cFileName, ReNameFile, int32_t(Buffer.size()), cGroup);
}

void TContainerCore::CheckRoomFor(uint64_t size) const {
    const int count = FileCountField();
    if (count >= kMaxEntries)
        throw EContainerError("the container already holds " + std::to_string(kMaxEntries) +
                              " entries; no more can be added");
    const uint64_t newContent =
        HeaderSize() + kEntryRecordSize * uint64_t(count + 1) + FBuffer.size() + size;
    if (newContent > kMaxUnpackedSize)
        throw EContainerError("the container would grow beyond " +
                              std::to_string(kMaxUnpackedSize) + " bytes");
}

// The entry's bytes are already the last Size bytes of the data area.
void TContainerCore::AddRecord(std::string_view cFileName, std::string_view ReNameFile,
                               int32_t Size, int32_t cGroup) {
    const int count = FileCountField();
    const int32_t newCount = count + 1;
    SetCountFields(newCount, int32_t(HeaderSize() + kEntryRecordSize * size_t(newCount)));
    OnEntryAdded();
    TFileRecord& record = Data[size_t(count)];
    const std::string_view name = IsBlank(ReNameFile) ? ExtractFileName(cFileName) : ReNameFile;
    record.FileName = Utf8ToAnsiCut(name, kMaxEntryNameBytes);
    record.Utf8Name = AnsiToUtf8(record.FileName);
    record.Position =
        count == 0 ? 0 : Data[size_t(count - 1)].Position + Data[size_t(count - 1)].Size;
    record.Size = Size;
    record.Group = cGroup;
}

bool TContainerCore::SaveToStream(int I, std::string& Buffer) const {
    if (!IsEntry(I)) return false;
    const TFileRecord& record = Data[size_t(I)];
    Buffer.append(FBuffer, size_t(record.Position), size_t(record.Size));
    return true;
}

bool TContainerCore::SaveToFile(int I, const std::string& FileDir) const {
    if (!IsEntry(I)) return false;
    // Written straight from the data area: a large entry is never held twice.
    const TFileRecord& record = Data[size_t(I)];
    const std::string_view bytes =
        std::string_view(FBuffer).substr(size_t(record.Position), size_t(record.Size));
    if (!WriteFileAtomic(FileDir, bytes)) throw EContainerError("cannot write \"" + FileDir + "\"");
    return true;
}

std::string TContainerCore::GetFileText(std::string_view FileName) const {
    std::string bytes;
    if (!SaveToStream(GetFileNo(FileName), bytes)) return {};
    return AnsiToUtf8(bytes);
}

int TContainerCore::GetFileNo(std::string_view MyFileName) const {
    for (int i = 0; i < FileCountField() && i < kMaxEntries; ++i)
        if (SameName(Data[size_t(i)].Utf8Name, MyFileName)) return i;
    return -1;
}

std::string TContainerCore::GetFileName(int I) const {
    return IsEntry(I) ? Data[size_t(I)].Utf8Name : std::string();
}

std::string TContainerCore::GetRawFileName(int I) const {
    return IsEntry(I) ? Data[size_t(I)].FileName : std::string();
}

int32_t TContainerCore::GetGroup(int I) const {
    return IsEntry(I) ? Data[size_t(I)].Group : 0;
}
int32_t TContainerCore::GetPosition(int I) const {
    return IsEntry(I) ? Data[size_t(I)].Position : 0;
}
int32_t TContainerCore::GetSize(int I) const {
    return IsEntry(I) ? Data[size_t(I)].Size : 0;
}

int32_t TContainerCore::GetMaxGroup() const {
    int32_t group = 0;
    for (int i = 0; i < FileCountField() && i < kMaxEntries; ++i)
        group = i == 0 ? Data[size_t(i)].Group : std::max(group, Data[size_t(i)].Group);
    return group;
}

int32_t TContainerCore::GetGroupFromFileName(std::string_view sFileName) const {
    for (int i = 0; i < FileCountField() && i < kMaxEntries; ++i)
        if (Data[size_t(i)].Utf8Name == sFileName) return Data[size_t(i)].Group;
    return 0;
}

int TContainerCore::DeleteFiles(std::string_view SourceFile) {
    if (SourceFile.empty()) return 0;
    int removed = 0;
    if (!HasFileExtension(SourceFile) && SourceFile.find("扫描") != std::string_view::npos) {
        const int32_t group = GetGroupFromFileName(SourceFile);
        if (group == 0) return 0;
        for (int i = 0; i < FileCountField();) {
            if (Data[size_t(i)].Group == group) {
                RemoveEntry(i);
                ++removed;
            } else {
                ++i;
            }
        }
        return removed;
    }
    for (int i = 0; i < FileCountField() && !Data[size_t(i)].FileName.empty();) {
        if (Data[size_t(i)].Utf8Name == SourceFile) {
            RemoveEntry(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void TContainerCore::RemoveEntry(int I) {
    if (!IsEntry(I)) return;
    const int count = FileCountField();
    const TFileRecord removed = Data[size_t(I)];
    FBuffer.erase(size_t(removed.Position), size_t(removed.Size));
    for (int i = I; i + 1 < count; ++i) {
        Data[size_t(i)] = std::move(Data[size_t(i + 1)]);
        Data[size_t(i)].Position -= removed.Size;
    }
    Data[size_t(count - 1)] = TFileRecord{};
    SetCountFields(count - 1, int32_t(HeaderSize() + kEntryRecordSize * size_t(count - 1)));
}

} // namespace ovx
