/*
 * Turns an injection list into fill scripts for the page: the list is parsed, the pack is loaded
 * once for all items, and each text is decoded where needed before its script is built and run.
 */
#include "science/ui/EditorInjection.h"

#include "containers/Un_CopyFiles.h"
#include "containers/Un_ScriptEncoder.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/Trace.h"

#include <strings.h>

namespace ovx {

void ProcessInjectionList(TIECompatBrowser& browser, const std::string& programDir,
                          std::string_view list, TInjectionMode mode) {
    const std::vector<TInjectionItem> items = ParseInjectionList(list);
    if (items.empty()) return;
    TCopy2Files pack;
    try {
        pack.LoadFromFile(programDir + "Tessary.dat");
    } catch (const std::exception& e) {
        WriteLog("系统异常：", e.what());
        return;
    }
    // A copy, because decoding changes the item's language; an entry that fails to decode is
    // skipped and the later ones still run.
    for (TInjectionItem item : items) {
        std::string code = pack.GetFileText(item.Entry);
        if (strcasecmp(item.Language.c_str(), "JScript.Encode") == 0) {
            try {
                code = DecodeScript(code);
                item.Language = "JavaScript";
            } catch (const std::exception& e) {
                WriteLog("系统异常：", e.what());
                continue;
            }
        }
        browser.ExecScript(ScriptInjectItem(item, code, mode));
    }
}

} // namespace ovx
