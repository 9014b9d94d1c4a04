#pragma once
// The resource pack ("Tessary.dat"): named scripts and page parts in one packed file.
#include "containers/Un_ContainerCore.h"

#include <string>
#include <string_view>

namespace ovx {

inline constexpr size_t kCopyHeadSize = 56;
// Owner tag written into every pack this program changes; readers ignore it.
inline constexpr std::string_view kPackOwnerTag = "OVRX";

class TCopy2Files : public TContainerCore {
public:
    struct TFileHead {
        std::string isIMOK; // ANSI, at most 7 bytes
        int32_t FileCount = 0;
        int32_t HeadLen = 0;
        std::string CopyRight; // at most 20 bytes
        std::string Aowner;    // at most 18 bytes
    };

    TCopy2Files() { Init(); }

    // Parses content that is already unpacked. Throws EContainerError; the pack is unchanged
    // then.
    void LoadFromStream(std::string_view Buffer);
    // The packed file content.
    std::string WriteToStream() const;
    // Writes the packed content through a temporary file; throws EContainerError on failure.
    void WriteToFile(const std::string& MyFileName) const;

    TFileHead Head;

protected:
    size_t HeaderSize() const override { return kCopyHeadSize; }
    int32_t FileCountField() const override { return Head.FileCount; }
    void SetCountFields(int32_t FileCount, int32_t HeadLen) override;
    void ResetHeader() override;
    void ReadHeader(std::string_view header) override;
    void WriteHeader(std::string& out) const override;
    void OnEntryAdded() override;
};

// Reads "Tessary.dat" from the program folder anew on every call and returns the text of the
// entry FileName (empty when there is none). Throws EContainerError when the pack is missing
// or damaged.
std::string GetCodeFromDat(std::string_view FileName);

} // namespace ovx
