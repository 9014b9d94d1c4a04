/*
 * Reads one section of a skin's profile file into a TSkinDescription and derives the skin folder
 * and the caption's right margin from names and settings. The section is fetched once into a list,
 * and the small lambdas look keys up in it and supply a default where a key is missing.
 */
#include "look/SkinDescription.h"

#include "platform/CodePage.h"
#include "platform/ProfileFile.h"

#include <filesystem>
#include <system_error>

namespace ovx {

std::optional<TSkinDescription> ReadSkinDescription(const std::string& skinFileName,
                                                    const std::string& section) {
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing, so an unreadable
    // path and a folder are treated like a missing file.
    if (!std::filesystem::is_regular_file(skinFileName, ec)) return std::nullopt;
    // One read of the section instead of one read of the file per key.
    const auto values = TProfileFile(skinFileName).ReadSectionValues(section);
    // Returns a pointer into values, which must outlive its use; the first matching key wins.
    auto find = [&](std::string_view key) -> const std::string* {
        for (const auto& [name, value] : values)
            if (SameText(name, key)) return &value;
        return nullptr;
    };
    auto text = [&](const char* key) {
        const std::string* value = find(key);
        return value ? *value : std::string();
    };
    // The default serves both a missing key and a text that ParseIntegerText cannot read.
    auto integer = [&](const char* key, int def) {
        const std::string* value = find(key);
        return value ? static_cast<int>(ParseIntegerText(*value).value_or(def)) : def;
    };
    TSkinDescription skin;
    skin.Folder = std::filesystem::path(skinFileName).parent_path().string() + "/";
    skin.FileName = text("FileName");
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
    // Any number but 0 shows the button, and so does a missing key.
    skin.CloseVisible = integer("btnClose.Visible", 1) != 0;
    skin.MaxVisible = integer("btnMax.Visible", 1) != 0;
    skin.MinVisible = integer("btnMin.Visible", 1) != 0;
    skin.Icon = text("Icon");
    skin.IconTop = integer("Icon.Top", 0);
    skin.IconLeft = integer("Icon.Left", 0);
    skin.TopRightFileName = text("TopRightFileName");
    skin.TopRightTop = integer("TopRightImg.Top", 0);
    skin.TopRightRight = integer("TopRightImg.Right", 0);
    skin.BottomRightFileName = text("BottomRightFileName");
    skin.BottomRightBottom = integer("BottomRightImg.Bottom", 0);
    skin.BottomRightRight = integer("BottomRightImg.Right", 0);
    return skin;
}

std::string SkinFolder(const std::string& programDir, const std::string& skinName) {
    std::string path = programDir;
    // "C:/App" and "C:/App/" both lead to "C:/App/Skins/Blue/" for the skin "Blue". An empty
    // program folder gives a relative path.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Skins/" + skinName + "/";
}

int CaptionRightMargin(const TSkinDescription& skin, int current) {
    // With offsets 40, 70 and 100 for close, maximise and minimise, all visible, the result is
    // 100; with minimise hidden it is 70.
    if (skin.CloseVisible) current = skin.RightClose;
    if (skin.MaxVisible) current = skin.RightMax;
    if (skin.MinVisible) current = skin.RightMin;
    return current;
}

} // namespace ovx
