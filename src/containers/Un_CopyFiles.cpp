#include "containers/Un_CopyFiles.h"

#include "containers/ContainerError.h"
#include "containers/Un_ContainerBytes.h"
#include "containers/Un_PackedForm.h"
#include "platform/Paths.h"

namespace ovx {

void TCopy2Files::ResetHeader() {
    Head = TFileHead{};
    Head.CopyRight = "V1.1";
    Head.Aowner = std::string(kPackOwnerTag);
}

void TCopy2Files::SetCountFields(int32_t FileCount, int32_t HeadLen) {
    Head.FileCount = FileCount;
    Head.HeadLen = HeadLen;
}

void TCopy2Files::OnEntryAdded() {
    Head.isIMOK = "BLOB";
    Head.CopyRight = "v1.1";
    Head.Aowner = std::string(kPackOwnerTag);
}

void TCopy2Files::ReadHeader(std::string_view header) {
    Head.isIMOK = ReadShortString(header, 0, 8);
    Head.FileCount = ReadInt32Le(header, 8);
    Head.HeadLen = ReadInt32Le(header, 12);
    Head.CopyRight = ReadShortString(header, 16, 21);
    Head.Aowner = ReadShortString(header, 37, 19);
}

void TCopy2Files::WriteHeader(std::string& out) const {
    WriteShortString(out, 0, 8, Head.isIMOK);
    WriteInt32Le(out, 8, uint32_t(Head.FileCount));
    WriteInt32Le(out, 12, uint32_t(Head.HeadLen));
    WriteShortString(out, 16, 21, Head.CopyRight);
    WriteShortString(out, 37, 19, Head.Aowner);
}

void TCopy2Files::LoadFromStream(std::string_view Buffer) {
    Parse(Buffer);
}

std::string TCopy2Files::WriteToStream() const {
    return PackedContent();
}

void TCopy2Files::WriteToFile(const std::string& MyFileName) const {
    if (!WriteFileAtomic(MyFileName, WriteToStream()))
        throw EContainerError("cannot write \"" + MyFileName + "\"");
}

std::string GetCodeFromDat(std::string_view FileName) {
    TCopy2Files pack;
    pack.LoadFromFile(ProgramDir() + "Tessary.dat");
    return pack.GetFileText(FileName);
}

} // namespace ovx
