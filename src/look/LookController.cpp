/*
 * Carries out a choice of language, skin or colour: the look state is updated, a window message is
 * posted and the state goes to Save. Windows and the settings file are reached only through the
 * callbacks, and an empty callback is skipped.
 */
#include "look/LookController.h"

#include "look/LookMenus.h"
#include "look/SkinDescription.h"

namespace ovx {

TLookController::TLookController(std::string programDir, TLookState state, TCallbacks callbacks)
    : FProgramDir(std::move(programDir)), FState(std::move(state)),
      FCallbacks(std::move(callbacks)) {
    if (FState.SkinFolder.empty() && !FState.SkinName.empty())
        FState.SkinFolder = SkinFolder(FProgramDir, FState.SkinName);
}

void TLookController::Post(const std::function<void(int)>& post, int message) {
    if (post) post(message);
}

void TLookController::ChooseLanguage(const std::string& language) {
    FState.Language = language;
    Post(FCallbacks.PostToAllWindows, WM_LOOK_APPLY_LANGUAGE);
    Save();
}

void TLookController::ChooseSkin(const std::string& skinName) {
    FState.SkinName = skinName;
    FState.SkinFolder = SkinFolder(FProgramDir, skinName);
    // The tint chosen under the previous skin is dropped, so the new skin starts in its own
    // colours.
    FState.UIMainColor = 0;
    Post(FCallbacks.PostToMainWindow, WM_LOOK_RELOAD_SKIN);
    Save();
}

void TLookController::ChooseColor(int tag, std::optional<int32_t> dialogColor) {
    if (tag == kCustomColorTag) {
        if (dialogColor) FState.UIMainColor = *dialogColor;
    } else if (auto color = ColorOfTag(tag)) {
        // An unknown tag or a cancelled dialog leaves the colour as it was, but the state is still
        // saved and the message posted.
        FState.UIMainColor = *color;
    }
    Save();
    Post(FCallbacks.PostToMainWindow, WM_LOOK_APPLY_COLOR);
}

bool TLookController::Save() {
    // Without a SaveConfig callback the state counts as saved, so no message is shown.
    const bool saved = !FCallbacks.SaveConfig || FCallbacks.SaveConfig(FState);
    if (!saved && FCallbacks.ShowInfo)
        FCallbacks.ShowInfo(std::string(kAdminSaveMessage), std::string(kHintCaption));
    return saved;
}

} // namespace ovx
