#pragma once
// One window section of a skin's "Config.ini": which frame picture to use, how to slice it and
// where the caption buttons and corner pictures go.
#include <optional>
#include <string>

namespace ovx {

struct TSkinDescription {
    std::string Folder;   // folder of the description file, with a trailing '/'
    std::string FileName; // frame picture; empty means "do not apply"
    int LayoutLeft = 0, LayoutTop = 0, LayoutRight = 0, LayoutBottom = 0;
    int ColorX = 0, ColorY = 0;
    int BtnTop = 0, BtnHeight = 0;
    int RightClose = 0, RightMax = 0, RightMin = 0;
    int CloseWidth = 33, MaxWidth = 30, MinWidth = 30;
    bool CloseVisible = true, MaxVisible = true, MinVisible = true;
    std::string Icon;
    int IconTop = 0, IconLeft = 0;
    std::string TopRightFileName;
    int TopRightTop = 0, TopRightRight = 0;
    std::string BottomRightFileName;
    int BottomRightBottom = 0, BottomRightRight = 0;

    // Full path of a file of the skin folder; empty for an empty name.
    std::string PathOf(const std::string& name) const {
        return name.empty() ? std::string() : Folder + name;
    }
};

// Nothing when the file does not exist.
std::optional<TSkinDescription> ReadSkinDescription(const std::string& skinFileName,
                                                    const std::string& section);

// Program folder + "Skins/" + skin name + "/".
std::string SkinFolder(const std::string& programDir, const std::string& skinName);

// The right margin of the caption drag area: the offset of the leftmost visible caption button
// (close, then maximise, then minimise tested; the last visible one wins). `current` stays when
// none is visible.
int CaptionRightMargin(const TSkinDescription& skin, int current);

} // namespace ovx
