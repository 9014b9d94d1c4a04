#include "look/SkinDescription.h"

#include "platform/ProfileFile.h"

#include <filesystem>
#include <system_error>

namespace ovx {

std::optional<TSkinDescription> ReadSkinDescription(const std::string& skinFileName,
                                                    const std::string& section) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(skinFileName, ec)) return std::nullopt;
    const TProfileFile ini(skinFileName);
    auto integer = [&](const char* key, int def) {
        return static_cast<int>(ini.ReadInteger(section, key, def));
    };
    TSkinDescription skin;
    skin.Folder = std::filesystem::path(skinFileName).parent_path().string() + "/";
    skin.FileName = ini.ReadString(section, "FileName");
    skin.LayoutBottom = integer("Layout.Bottom", 0);
    skin.LayoutRight = integer("Layout.Right", 0);
    skin.LayoutTop = integer("Layout.Top", 0);
    skin.LayoutLeft = integer("Layout.Left", 0);
    skin.ColorX = integer("Color.X", 0);
    skin.ColorY = integer("Color.Y", 0);
    skin.BtnTop = integer("SystemBtn.Top", 0);
    skin.BtnHeight = integer("SystemBtn.Height", 0);
    skin.RightClose = integer("SystemBtn.RightClose", 0);
    skin.RightMax = integer("SystemBtn.RightMax", 0);
    skin.RightMin = integer("SystemBtn.RightMin", 0);
    skin.CloseWidth = integer("SystemBtn.CloseWidth", 33);
    skin.MaxWidth = integer("SystemBtn.MaxWidth", 30);
    skin.MinWidth = integer("SystemBtn.MinWidth", 30);
    skin.CloseVisible = integer("btnClose.Visible", 1) != 0;
    skin.MaxVisible = integer("btnMax.Visible", 1) != 0;
    skin.MinVisible = integer("btnMin.Visible", 1) != 0;
    skin.Icon = ini.ReadString(section, "Icon");
    skin.IconTop = integer("Icon.Top", 0);
    skin.IconLeft = integer("Icon.Left", 0);
    skin.TopRightFileName = ini.ReadString(section, "TopRightFileName");
    skin.TopRightTop = integer("TopRightImg.Top", 0);
    skin.TopRightRight = integer("TopRightImg.Right", 0);
    skin.BottomRightFileName = ini.ReadString(section, "BottomRightFileName");
    skin.BottomRightBottom = integer("BottomRightImg.Bottom", 0);
    skin.BottomRightRight = integer("BottomRightImg.Right", 0);
    return skin;
}

std::string SkinFolder(const std::string& programDir, const std::string& skinName) {
    std::string path = programDir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Skins/" + skinName + "/";
}

int CaptionRightMargin(const TSkinDescription& skin, int current) {
    if (skin.CloseVisible) current = skin.RightClose;
    if (skin.MaxVisible) current = skin.RightMax;
    if (skin.MinVisible) current = skin.RightMin;
    return current;
}

} // namespace ovx
