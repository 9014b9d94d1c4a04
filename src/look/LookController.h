#pragma once
// What choosing a language, a skin or a colour does, apart from the menus' check marks: the
// look state changes, the window messages are posted and "Config.XML" is saved.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

struct TLookState {
    std::string Language;    // DefaultLanguage
    std::string SkinName;    // SkinName
    int32_t UIMainColor = 0; // 0 no tint, -1 grey
    std::string SkinFolder;  // program folder + "Skins/" + skin name + "/"
};

inline constexpr std::string_view kAdminSaveMessage = "必须以管理员权限运行程序才能修改参数！";
inline constexpr std::string_view kHintCaption = "提示";

class TLookController {
public:
    struct TCallbacks {
        std::function<void(int message)> PostToAllWindows;
        std::function<void(int message)> PostToMainWindow;
        // Writes "Config.XML" from the state; false when it could not be written.
        std::function<bool(const TLookState&)> SaveConfig;
        // An information box with the given text and caption.
        std::function<void(const std::string& text, const std::string& caption)> ShowInfo;
    };

    TLookController(std::string programDir, TLookState state, TCallbacks callbacks);

    const TLookState& State() const { return FState; }
    const std::string& ProgramDir() const { return FProgramDir; }

    void ChooseLanguage(const std::string& language);
    void ChooseSkin(const std::string& skinName);
    // A colour item's tag; for the custom item dialogColor is the confirmed dialog colour, or
    // nothing when the dialog was cancelled (the colour then stays).
    void ChooseColor(int tag, std::optional<int32_t> dialogColor = std::nullopt);
    // Saves and shows the administrator message when that fails.
    bool Save();

private:
    void Post(const std::function<void(int)>& post, int message);

    std::string FProgramDir;
    TLookState FState;
    TCallbacks FCallbacks;
};

} // namespace ovx
