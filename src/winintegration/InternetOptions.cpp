/*
 * Loads the options dialog's values from the profile file and the registry store, and writes back
 * the ones that changed. Load turns missing or out-of-range entries into usable values. Save
 * compares the edited copy with an earlier one, normally the result of Load, and touches only
 * entries that differ, so settings the user left alone keep their stored text.
 */
#include "winintegration/InternetOptions.h"

#include "config/ProfileSection.h"
#include "config/TextRules.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <algorithm>

namespace ovx {

TInternetOptions TInternetOptions::Load(const TProfileFile& configIni,
                                        const TRegistry& currentUser) {
    TInternetOptions o;
    o.StartPage = currentUser.ReadString(kStartPageKey, "Start Page").value_or("");
    const TProfileSection setting(configIni, "Setting");
    o.DownloadPath = setting.String("DownloadPath");
    o.AutoDown = setting.NumberFlag("AutoDown", true);
    // Only the exact text "Webkit" selects that engine; anything else, including other letter
    // case, becomes "IE".
    o.DefaultEngine = setting.String("DefaultEngine", "IE") == "Webkit" ? "Webkit" : "IE";
    for (size_t i = 0; i < kContentFilterItems.size(); ++i) {
        // A flag that is no Boolean counts as off here; start-up reports it.
        try {
            // The try sits inside the loop, so one malformed flag does not stop the filters after
            // it from being read.
            o.Filters[i] = setting.TextFlag(kContentFilterItems[i].Setting, "0");
        } catch (const std::exception&) {
            o.Filters[i] = false;
        }
    }
    o.RemoteDebugging = setting.NumberFlag("RemoteDebugging", false);
    o.SingleProcessor = setting.NumberFlag("SingleProcessor", false);
    o.ReopenPages = setting.NumberFlag("ReopenPages", false);
    // Out-of-range numbers go to the nearest valid choice: 5 becomes 2 and -1 becomes 0. Save sees
    // no difference then, so the file keeps its 5 until the user picks another value.
    o.FormulaDelimiters = std::clamp(int(setting.Integer("FormulaDelimiters", 0)), 0, 2);
    o.FormulaAsMathML = setting.NumberFlag("FormulaAsMathML", false);
    o.EngineMemory = configIni.ReadSectionValues("URL");
    return o;
}

// In each step the write stands left of "&& ok", so it is still carried out after an earlier one
// failed; with ok first, one failure would skip all the rest. The result is true when nothing had
// to be written.
bool TInternetOptions::Save(const TInternetOptions& before, TProfileFile& ini,
                            TRegistry& currentUser) const {
    bool ok = true;
    if (StartPage != before.StartPage)
        ok = currentUser.WriteString(kStartPageKey, "Start Page", StartPage) && ok;
    if (DownloadPath != before.DownloadPath)
        ok = ini.WriteString("Setting", "DownloadPath", DownloadPath) && ok;
    if (AutoDown != before.AutoDown)
        ok = ini.WriteString("Setting", "AutoDown", BoolToFlag(AutoDown)) && ok;
    if (DefaultEngine != before.DefaultEngine)
        ok = ini.WriteString("Setting", "DefaultEngine", DefaultEngine) && ok;
    for (size_t i = 0; i < kContentFilterItems.size(); ++i)
        if (Filters[i] != before.Filters[i])
            ok = ini.WriteString("Setting", kContentFilterItems[i].Setting,
                                 BoolToFlag(Filters[i])) &&
                 ok;
    if (RemoteDebugging != before.RemoteDebugging)
        ok = ini.WriteString("Setting", "RemoteDebugging", BoolToFlag(RemoteDebugging)) && ok;
    if (SingleProcessor != before.SingleProcessor)
        ok = ini.WriteString("Setting", "SingleProcessor", BoolToFlag(SingleProcessor)) && ok;
    if (ReopenPages != before.ReopenPages)
        ok = ini.WriteString("Setting", "ReopenPages", BoolToFlag(ReopenPages)) && ok;
    if (FormulaDelimiters != before.FormulaDelimiters)
        ok = ini.WriteString("Setting", "FormulaDelimiters", std::to_string(FormulaDelimiters)) &&
             ok;
    if (FormulaAsMathML != before.FormulaAsMathML)
        ok = ini.WriteString("Setting", "FormulaAsMathML", BoolToFlag(FormulaAsMathML)) && ok;
    // Only removals are carried over: a host in before with no entry of the same name now loses
    // its key. Added hosts or a changed engine are not written here.
    for (const auto& [host, engine] : before.EngineMemory) {
        const bool kept = std::any_of(EngineMemory.begin(), EngineMemory.end(),
                                      [&](const auto& entry) { return entry.first == host; });
        if (!kept) ok = ini.DeleteKey("URL", host) && ok;
    }
    return ok;
}

} // namespace ovx
