#pragma once
// The paper container: exam papers (".sep") and paper downloads (".spd").
#include "containers/Un_ContainerCore.h"

#include <string>
#include <string_view>

namespace ovx {

inline constexpr size_t kDocHeadSize = 108;

class TDoc2Files : public TContainerCore {
public:
    struct TFileHead {
        uint8_t CreateWay = 0;
        uint32_t OwnerID = 0;
        int32_t FileCount = 0;
        int32_t HeadLen = 0;
        int32_t Version = 0;
        std::string CopyRight; // ANSI, at most 20 bytes
        std::string ReadFile;  // at most 32 bytes
        std::string Password;  // at most 32 bytes
        bool ReadOnly = false;
    };

    TDoc2Files() { Init(); }

    // Unpacks Buffer, then parses it. Throws EContainerError; the container is unchanged then.
    void LoadFromStream(std::string_view Buffer);
    // Stores the given header values (when there are entries) and returns the packed content.
    std::string WriteToStream(uint8_t iWay, uint32_t OwnerID, int32_t Version, bool ReadOnly,
                              std::string_view Password, std::string_view RuleFile);
    void WriteToFile(const std::string& MyFileName, uint8_t iWay, uint32_t OwnerID, int32_t Version,
                     bool ReadOnly, std::string_view Password, std::string_view RuleFile);

    // Writes the header as it stands, every text field byte for byte as it was read, for
    // callers that change only entries.
    void WriteToFileKeepingHead(const std::string& MyFileName) const;

    const TFileHead& FileHead() const { return Head; }

    TFileHead Head;

protected:
    size_t HeaderSize() const override { return kDocHeadSize; }
    int32_t FileCountField() const override { return Head.FileCount; }
    void SetCountFields(int32_t FileCount, int32_t HeadLen) override;
    void ResetHeader() override;
    void ReadHeader(std::string_view header) override;
    void WriteHeader(std::string& out) const override;
};

} // namespace ovx
