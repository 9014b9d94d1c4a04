#include "containers/Un_DocFiles.h"

#include "containers/ContainerError.h"
#include "containers/Un_ContainerBytes.h"
#include "containers/Un_PackedForm.h"
#include "platform/Paths.h"

namespace ovx {

void TDoc2Files::ResetHeader() {
    Head = TFileHead{};
    Head.CopyRight = "V1.1";
}

void TDoc2Files::SetCountFields(int32_t FileCount, int32_t HeadLen) {
    Head.FileCount = FileCount;
    Head.HeadLen = HeadLen;
}

void TDoc2Files::ReadHeader(std::string_view header) {
    Head.CreateWay = uint8_t(header[0]);
    Head.OwnerID = ReadUInt32Le(header, 4);
    Head.FileCount = ReadInt32Le(header, 8);
    Head.HeadLen = ReadInt32Le(header, 12);
    Head.Version = ReadInt32Le(header, 16);
    Head.CopyRight = ReadShortString(header, 20, 21);
    Head.ReadFile = ReadShortString(header, 41, 33);
    Head.Password = ReadShortString(header, 74, 33);
    Head.ReadOnly = header[107] != 0;
}

void TDoc2Files::WriteHeader(std::string& out) const {
    out[0] = char(Head.CreateWay);
    WriteInt32Le(out, 4, Head.OwnerID);
    WriteInt32Le(out, 8, uint32_t(Head.FileCount));
    WriteInt32Le(out, 12, uint32_t(Head.HeadLen));
    WriteInt32Le(out, 16, uint32_t(Head.Version));
    WriteShortString(out, 20, 21, Head.CopyRight);
    WriteShortString(out, 41, 33, Head.ReadFile);
    WriteShortString(out, 74, 33, Head.Password);
    out[107] = Head.ReadOnly ? 1 : 0;
}

void TDoc2Files::LoadFromStream(std::string_view Buffer) {
    Parse(UnpackContent(Buffer));
}

std::string TDoc2Files::WriteToStream(uint8_t iWay, uint32_t OwnerID, int32_t Version,
                                      bool ReadOnly, std::string_view Password,
                                      std::string_view RuleFile) {
    if (Head.FileCount > 0) {
        Head.CreateWay = iWay;
        Head.OwnerID = OwnerID;
        Head.Version = Version;
        Head.ReadFile = Utf8ToAnsiCut(RuleFile, 32);
        Head.Password = Utf8ToAnsiCut(Password, 32);
        Head.ReadOnly = ReadOnly;
    }
    return PackedContent();
}

void TDoc2Files::WriteToFile(const std::string& MyFileName, uint8_t iWay, uint32_t OwnerID,
                             int32_t Version, bool ReadOnly, std::string_view Password,
                             std::string_view RuleFile) {
    if (!WriteFileAtomic(MyFileName,
                         WriteToStream(iWay, OwnerID, Version, ReadOnly, Password, RuleFile)))
        throw EContainerError("cannot write \"" + MyFileName + "\"");
}

void TDoc2Files::WriteToFileKeepingHead(const std::string& MyFileName) const {
    if (!WriteFileAtomic(MyFileName, PackedContent()))
        throw EContainerError("cannot write \"" + MyFileName + "\"");
}

} // namespace ovx
