#pragma once
// "Config.XML" in the user's configuration folder: the chosen skin, language, interface colour and
// window transparency. Colours are 32-bit values in the order 00BBGGRR.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovx {

struct TLookSettings {
    std::string SkinName = "Default";
    std::string DefaultLanguage = "中文";
    int32_t UIMainColor = 0;
    bool AlphaBend = false;
    int AlphaBendValue = 255;
    bool DefaultSkinColor = true;
    int DefaultTop = 0;
    int DefaultLeft = 0;
};

// Standard and system colour names ("clBlack", "clBtnFace" ...), else "$" + 8 hex digits.
std::string ColorToString(int32_t color);
// Accepts the names and any integer text ("$" or "0x" for hexadecimal); throws TConfigError.
int32_t StringToColor(std::string_view text);

class TConfigXml {
public:
    // The document lives in documentDir; programDir holds the copy used when it is missing.
    TConfigXml(std::string programDir, std::string documentDir);

    const std::string& FileName() const { return FFileName; }
    // Copies the program folder's document when the document folder has none (replacing
    // nothing), then reads it. Throws TConfigError when it cannot be read or parsed.
    TLookSettings Load() const;
    // Writes the values into the document and saves it; false when it cannot be saved.
    bool Save(const TLookSettings& look) const;

private:
    void EnsureWorkingCopy() const;
    std::string FProgramDir;
    std::string FFileName;
};

} // namespace ovx
