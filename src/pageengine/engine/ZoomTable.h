#pragma once
// Zoom levels of the pages: level codes, their texts and the factor actually applied.
#include <span>
#include <string>
#include <string_view>

namespace ovx {

// Start level of a new page from its zoom text (exact match; anything else is level 0).
int ZoomLevelFromText(std::string_view zoomText);

// Text shown for a level: "25%" .. "500%" for the whole levels -6..9, otherwise the level
// as a decimal number ("2.5").
std::string ZoomTextForLevel(double level);

// Factor applied to a page at a level. The whole levels use the percentage their text shows
// (level 3 → 1.5), not Chromium's 1.2^level, so the page looks as big as the menu says.
double ZoomFactorForLevel(double level);

constexpr double kMaxZoomLevel = 9;
constexpr double kMinZoomLevel = -6;

// The zoom menu's level items, largest first.
struct TZoomMenuItem {
    const char* Name;    // "mi400"
    const char* Caption; // "400%"
    int Code;            // 8
};
std::span<const TZoomMenuItem> ZoomMenuItems();
constexpr int kCustomZoomCode = 10; // "自定义..." has no action

// Caption of the menu item with that code, empty when no item has it.
std::string ZoomCaptionForCode(int code);
// One step up or down in the order 50%..400%; off the ends or from an unknown code: 100% (0).
int ZoomStepCode(int code, bool up);

} // namespace ovx
