#pragma once
// The fixed data of the language, skin and colour menus and the window messages they post.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

inline constexpr int WM_USER = 1024;
inline constexpr int WM_LOOK_APPLY_COLOR = WM_USER + 1;    // 1025
inline constexpr int WM_LOOK_RELOAD_SKIN = WM_USER + 2;    // 1026
inline constexpr int WM_LOOK_APPLY_LANGUAGE = WM_USER + 3; // 1027

inline constexpr int kLanguageMenuGroup = 101;
inline constexpr int kSkinMenuGroup = 102;

struct TColorMenuItem {
    std::string_view Name;
    std::string_view Caption;
    int Tag;
    int32_t Color; // the custom item's colour comes from the colour dialog
};

inline constexpr int kCustomColorTag = 8;
extern const std::array<TColorMenuItem, 9> kColorMenuItems;

// Preset slots of the colour dialog, as "ColorA=EADEBA" (hexadecimal 00BBGGRR).
extern const std::array<std::string_view, 15> kCustomColorPresets;
// The colour of one preset text; nothing when it is not of that form.
std::optional<int32_t> ParseCustomColorPreset(std::string_view preset);

// Menu item names: "A000" / "S000" followed by the index.
std::string LanguageItemName(int index);
std::string SkinItemName(int index);

// Colour of a colour item's tag; nothing for the custom item and unknown tags.
std::optional<int32_t> ColorOfTag(int tag);
// The colour item that stands for a colour in effect: its preset item, the default item for
// no tint, the custom item for any other colour.
int ColorMenuTag(int32_t color);

} // namespace ovx
