/*
 * Handles damaged or missing program files around startup. SetAsideDamagedLookFile runs before the
 * window exists and returns its message as text; SayOwnFileNotices later shows such texts in the
 * notice bar, then adds its own for the history, skin and language.
 */
#include "shell/wiring/OwnFiles.h"

#include "config/ConfigError.h"
#include "config/ConfigXml.h"
#include "platform/Trace.h"
#include "shell/core/DamagedFiles.h"
#include "shell/history/History.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"

#include <filesystem>

namespace ovx {

std::string SetAsideDamagedLookFile(const std::string& programDir,
                                    const std::string& userConfigDir) {
    const TConfigXml xml(programDir, userConfigDir);
    try {
        xml.Load();
        return {};
    } catch (const TConfigError& e) {
        // Failing to load a file that does not exist is not damage, so there is nothing to rename
        // or report.
        if (!std::filesystem::exists(xml.FileName())) return {};
        WriteLog("Config.XML", e.what());
    }
    const std::string aside = SetAsideDamagedFile(xml.FileName());
    if (aside.empty()) return {};
    try {
        xml.Load(); // copies the program folder's file into place
    } catch (const TConfigError& e) {
        WriteLog("Config.XML", std::string("the fresh copy fails too: ") + e.what());
    }
    // Returned even if the second load failed, because the user's file has been renamed either
    // way.
    return NoticeText("sFileSetAside", {xml.FileName(), aside});
}

void SayOwnFileNotices(TfrmMain& window, const std::vector<std::string>& notices,
                       const THistory* history) {
    for (const std::string& notice : notices)
        if (!notice.empty()) TNoticeBar::Of(window).Say(notice);
    // SetAside is empty when the history file was not renamed.
    if (history && !history->SetAside().empty())
        TNoticeBar::Of(window).Say(
            NoticeText("sFileSetAside", {history->Path(), history->SetAside()}));
    // A skin or language chosen earlier whose files have gone.
    std::error_code ec;
    const TLookSettings& look = window.Look();
    const std::string skin = window.Folders().SkinDir(look.SkinName);
    // The error code overload makes an unreadable path count as missing instead of throwing.
    if (!std::filesystem::is_directory(skin, ec))
        TNoticeBar::Of(window).Say(NoticeText("sFileMissing", {skin}));
    const std::string language = window.Folders().LanguageFile(look.DefaultLanguage);
    if (!std::filesystem::is_regular_file(language, ec))
        TNoticeBar::Of(window).Say(NoticeText("sFileMissing", {language}));
}

} // namespace ovx
