/*
 * Two constant tables answer every question about zoom here. The level table ties the whole levels
 * -6 to 9 to a text and a percentage, and levels outside it are formatted or computed instead. The
 * menu table holds the offered items, and its codes are levels too, so a code found there can be
 * passed to the level functions. Nothing is modified at run time.
 */
#include "pageengine/engine/ZoomTable.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace ovx {
namespace {

struct TLevelText {
    int Level;
    const char* Text;
    int Percent;
};

constexpr std::array<TLevelText, 16> kLevels{{{-6, "25%", 25},
                                              {-5, "33%", 33},
                                              {-4, "50%", 50},
                                              {-3, "67%", 67},
                                              {-2, "75%", 75},
                                              {-1, "90%", 90},
                                              {0, "100%", 100},
                                              {1, "110%", 110},
                                              {2, "125%", 125},
                                              {3, "150%", 150},
                                              {4, "175%", 175},
                                              {5, "200%", 200},
                                              {6, "250%", 250},
                                              {7, "300%", 300},
                                              {8, "400%", 400},
                                              {9, "500%", 500}}};

// Keep these sorted from largest to smallest, because ZoomStepCode takes neighbours by position.
constexpr std::array<TZoomMenuItem, 7> kMenu{{{"mi400", "400%", 8},
                                              {"mi200", "200%", 5},
                                              {"mi150", "150%", 3},
                                              {"mi125", "125%", 2},
                                              {"mi100", "100%", 0},
                                              {"mi75", "75%", -2},
                                              {"mi50", "50%", -4}}};

// The comparison is exact: 3.0 finds level 3, while 2.5 finds nothing and gives null, which sends
// the callers to their fallback. The pointer refers to the constant table and stays valid.
const TLevelText* FindWholeLevel(double level) {
    for (const auto& l : kLevels)
        if (level == l.Level) return &l;
    return nullptr;
}

} // namespace

// Only menu captions count: "150%" gives 3.
int ZoomLevelFromText(std::string_view zoomText) {
    for (const auto& item : kMenu)
        if (zoomText == item.Caption) return item.Code;
    return 0;
}

std::string ZoomTextForLevel(double level) {
    if (const auto* l = FindWholeLevel(level)) return l->Text;
    char buf[32];
    // Fifteen significant digits without trailing zeros, so 2.5 prints as "2.5"; the longest
    // result fits the buffer.
    std::snprintf(buf, sizeof buf, "%.15g", level);
    return buf;
}

double ZoomFactorForLevel(double level) {
    if (const auto* l = FindWholeLevel(level)) return l->Percent / 100.0;
    // Fractional levels have no percentage, so level 0.5 gives 1.2^0.5, about 1.095.
    return std::pow(1.2, level);
}

std::span<const TZoomMenuItem> ZoomMenuItems() {
    return kMenu;
}

std::string ZoomCaptionForCode(int code) {
    for (const auto& item : kMenu)
        if (item.Code == code) return item.Caption;
    return {};
}

// From code 3 (150%), up gives 5 and down gives 2.
int ZoomStepCode(int code, bool up) {
    // kMenu runs from largest to smallest, so "up" walks towards the front.
    for (size_t i = 0; i < kMenu.size(); ++i) {
        if (kMenu[i].Code != code) continue;
        if (up) return i == 0 ? 0 : kMenu[i - 1].Code;
        return i + 1 == kMenu.size() ? 0 : kMenu[i + 1].Code;
    }
    return 0;
}

} // namespace ovx
