/*
 * Holds the rows of the colour menu and the dialog presets, and converts between tags, colours and
 * texts.
 */
#include "look/LookMenus.h"

#include <charconv>

namespace ovx {

const std::array<TColorMenuItem, 9> kColorMenuItems = {{
    {"mic0", "默认色调", 0, 0},
    {"mic1", "水晶蓝", 1, 0x00E49C01},
    {"mic2", "沙漠黄", 2, 0x000069AC},
    {"mic3", "苹果绿", 3, 0x00A6DFAB},
    {"mic4", "玫瑰红", 4, 0x000500E6},
    {"mic5", "天际蓝", 5, 0x00742E00},
    {"mic6", "贵族紫", 6, 0x0086005B},
    {"mic7", "雪花银", 7, -1},
    {"micCustom", "自定义 ...", kCustomColorTag, 0},
}};

const std::array<std::string_view, 15> kCustomColorPresets = {
    "ColorA=EADEBA", "ColorB=EFD0C1", "ColorC=D7C0A7", "ColorD=D7B3C4", "ColorE=E5A5DB",
    "ColorF=E9B1D4", "ColorG=A6DFAB", "ColorH=A5D1FF", "ColorI=A7C7DD", "ColorJ=A5C8CA",
    "ColorK=A7A7DF", "ColorL=BBCDA5", "ColorM=AAAAAA", "ColorN=FCC86C", "ColorO=FFFFFFFF",
};

std::optional<int32_t> ParseCustomColorPreset(std::string_view preset) {
    const size_t eq = preset.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view hex = preset.substr(eq + 1);
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // The whole rest must be hexadecimal and fit 32 bits: "FFFFFFFF" becomes -1 after the cast,
    // while a ninth significant digit gives nothing.
    if (ec != std::errc() || end != hex.data() + hex.size() || hex.empty()) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string LanguageItemName(int index) {
    // The index is appended without padding, so 12 gives "A00012".
    return "A000" + std::to_string(index);
}
std::string SkinItemName(int index) {
    return "S000" + std::to_string(index);
}

std::optional<int32_t> ColorOfTag(int tag) {
    if (tag < 0 || tag >= kCustomColorTag) return std::nullopt;
    // The tag is used as the index, so the rows must stay in tag order from 0.
    return kColorMenuItems[tag].Color;
}

int ColorMenuTag(int32_t color) {
    // Looks the colour up by exact value: -1 gives tag 7, while 0x00EADEBA is in no row and gives
    // the custom tag 8.
    for (const TColorMenuItem& item : kColorMenuItems)
        if (item.Tag != kCustomColorTag && item.Color == color) return item.Tag;
    return kCustomColorTag;
}

} // namespace ovx
