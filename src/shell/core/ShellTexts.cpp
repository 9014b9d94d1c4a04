/*
 * Resolves interface message keys in two stages: the installed lookup is asked first, and a
 * built-in table answers when there is no lookup or its result is empty. The lookup is a single
 * object for the whole process with no lock around it, so install it before other threads ask for
 * texts. Texts are resolved anew on each call, so a new lookup shows from the next call on, while
 * strings fetched earlier stay as they were.
 */
#include "shell/core/ShellTexts.h"

#include "shell/core/PageCommandRules.h"

#include <map>

namespace ovx {
namespace {

// A function-local static is built on first use, so a lookup can be installed even during static
// initialisation of another file. It starts empty, which ShellMessage takes as having no lookup.
TMessageLookup& Lookup() {
    static TMessageLookup lookup;
    return lookup;
}

// std::less<> lets find take a string_view without building a std::string. Markers such as %d, %s
// and %1 are returned unfilled, so an edited text must keep them.
const std::map<std::string, std::string, std::less<>>& Defaults() {
    static const std::map<std::string, std::string, std::less<>> texts{
        {"sCloseConfirmMsg", "您打开了 %d 个标签页，确定要关闭浏览器吗？"},
        {"sClose", "关闭"},
        {"sCancel", "取消"},
        {"sCloseConfirm", "关闭确认"},
        {"sWebkitHint", "切换到极速模式"},
        {"sIEHint", "切换到兼容模式"},
        {"StrNewTab", "新建极速标签页"},
        {"StrNewTabEx", "新建兼容标签页"},
        {"StrShowFav", "显示收藏栏"},
        {"StrDeleteTab", "关闭标签页"},
        {"StrPinThisTab", "固定标签页"},
        {"StrUnpinThisTab", "取消固定"},
        {"StrNoCaption", "空白页"},
        {"StrTabMenu", "标签页菜单"},
        {"sRemember", "下次不再提醒"},
        {"sDone", "完成"},
        {"sLoading", "正在加载"},
        {"sNoTitle", "无标题"},
        {"sHint", "提示"},
        {"sAddFavoSuccess", "已将“%s”添加到“%s”。"},
        {"sAddURLToDir", "将当前网页添加到此文件夹"},
        {"sOpenDirAllURL", "打开此文件夹中的全部网址"},
        {"sDeleteHistory", "确定要删除浏览的历史记录吗？"},
        {"sDeleteHistorySuccess", "浏览的历史记录已删除。"},
        {"sAppName", "岚溪科学浏览器"},
        {"sEngineIE", "兼容模式（IE内核）"},
        {"sEngineWebKit", "极速模式（WebKit内核）"},
        {"sDefaultDownloadFolder", "程序目录下的 Download"},
        {"sFavoritesFolder", "收藏夹"},
        {"sFavAdd", "添加到收藏夹 ..."},
        {"sFavOrganize", "整理收藏夹"},
        {"sFavOpenFolder", "打开收藏夹目录"},
        {"sFavMakerSites", "岚溪链接"},
        {"sFavAddHere", "添加链接到本目录..."},
        {"sFavOpenAll", "打开本目录下所有链接"},
        {"sFavReplace", "“%s”已经存在，要替换它吗？"},
        {"sDownloadNone", "没有下载"},
        {"sOpenFailed", "没有程序能打开“%s”。"},
        {"sPrintedToFile", "页面已打印到“%s”。"},
        {"sPrintFailed", "页面未能打印到“%s”。"},
        {"sLocale", "zh_CN"},
        {"sBytes", "%s 字节"},
        {"sOpenFileFilter", kOpenFileFilter},
        {"sSavePictureFilter", kSavePictureFilter},
        {"sHisSearchHint", "搜索历史记录（网址或标题）"},
        {"sHisTitle", "标题"},
        {"sHisURL", "网址"},
        {"sHisTime", "时间"},
        {"sHisToday", "今天"},
        {"sHisYesterday", "昨天"},
        {"sSearchFor", "搜索“%s”"},
        {"sPictureNotSaved", "图片没有保存：%1"},
        {"sGraphAlt", "图形"},
        {"sFormulaInParentheses", "\\( … \\)（括号）"},
        {"sFormulaInDollars", "$ … $（美元符号）"},
        {"sFormulaInDoubleDollars", "$$ … $$（双美元符号）"},
        {"sDownloadOpen", "打开文件"},
        {"sDownloadCanceled", "已取消"},
        {"sDownloadStarted", "正在下载“%s”…"},
        {"sDownloadFinished", "“%s”已下载完成"},
        {"sDownloadFolder", "打开所在文件夹"},
        {"sPaperSaved", "试卷“%s”已保存"},
        {"sLoggedInAs", "已登录：Vorix号 %s"},
        {"sFolderType", "文件夹"},
        {"sBrowserNoAnswer", "浏览器已经在运行，但没有响应。请关闭它后再试。"},
        {"sFileSetAside", "“%s”已损坏，已改名为“%s”保留，程序用新文件重新开始。"},
        {"sFileMissing", "缺少“%s”，使用程序自带的外观。"},
        {"sNotSaved", "未能保存%s：%s"},
        {"sWhatSession", "打开的网页列表"},
        {"sWhatHistory", "浏览的历史记录"},
        {"sWhatSettings", "设置"},
        {"sDiskFull", "磁盘已满"},
        {"sDownloadDiskFull", "磁盘已满"},
        {"sDownloadFailed", "下载失败：%s"},
        {"sWhatFavorite", "收藏“%s”"},
    };
    return texts;
}

} // namespace

// Passing an empty function brings the built-in texts back.
void SetShellMessageLookup(TMessageLookup lookup) {
    Lookup() = std::move(lookup);
}

// A key unknown to both sources gives an empty string and no error.
std::string ShellMessage(std::string_view key) {
    if (Lookup()) {
        std::string text = Lookup()(key);
        if (!text.empty()) return text;
    }
    auto it = Defaults().find(key);
    return it == Defaults().end() ? std::string() : it->second;
}

// The map is sorted by byte value, so keys starting with "Str" come before those starting with
// "s".
std::vector<std::string> ShellMessageKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, text] : Defaults())
        keys.push_back(key);
    return keys;
}

// Compares the whole text: "完成" is translated, "完成 2" is returned as it is.
std::string ShownPageText(const std::string& text) {
    if (text == "完成") return ShellMessage("sDone");
    if (text == "正在加载") return ShellMessage("sLoading");
    if (text == "无标题") return ShellMessage("sNoTitle");
    return text;
}

} // namespace ovx
