#pragma once
// Address rules of the address bar: the host of an address, the per-host engine memory,
// the maker's domains and the Enter normalisation.
#include "pageengine/engine/KernelType.h"
#include "shell/core/SearchRules.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

class TProfileFile;
class TRegistry;

// Text after the first "//" up to the next "/" (or to the end); the whole text without "//".
std::string GetRealURL(std::string_view url);

// Engine memory: section `URL` of "Config.ini", one key per host, "Webkit" or "IE".
class TEngineMemory {
public:
    explicit TEngineMemory(TProfileFile& configIni) : FIni(configIni) {}
    // "IE" → ktIE (a missing host: the `Setting` key `DefaultEngine`, "IE" unless set), "Webkit" →
    // ktWebKit, any other value → ktNone.
    TKernelType GetKernelTypeByURL(std::string_view url) const;
    // "IE" for ktIE, "Webkit" for any other engine.
    void SaveLastURL(std::string_view url, TKernelType kernel);
    // The engine every opening point except the address bar uses: ktNone counts as ktIE.
    TKernelType EngineChoice(std::string_view url) const;

private:
    TProfileFile& FIni;
};

// The "Start Page" text of the current user's Internet Explorer key; empty when missing.
// Throws TConfigError when the value is not text.
std::string GetDefaultURL(const TRegistry& hkcu);

// The lower-case host of an http or https address (user info, port, path, query and
// fragment taken off); empty for any other address.
std::string WebHostOf(std::string_view url);
// True for a page of the maker's own sites: an http or https address whose host equals one
// of the domains or ends in "." + one, letter case ignored. Nothing else of the address counts.
bool IsLXURL(std::string_view url, const std::vector<std::string>& domains);
// True for a "file:" address of a file inside templateDir (the program's own "Template/"
// folder, absolute); "." and ".." parts (also percent-encoded) and symbolic links are
// resolved first, on both sides.
bool IsTemplatePage(std::string_view url, std::string_view templateDir);

// Steps 1 and 2 of Enter: trimmed text → the address to open, or nothing. With search
// settings, words become the search engine's address (see ClassifyTyped).
struct TNormalisedEntry {
    std::string Address;                      // empty: nothing is opened
    std::optional<std::string> PendingAnswer; // set when the text named a ".stp" answer file
    bool Search = false;                      // Address is the search engine's, for the text
};
TNormalisedEntry NormaliseAddressEntry(std::string_view text, std::string_view templateURL,
                                       const TSearchSettings* search = nullptr);

// The whole Enter rule: where the address goes, after the engine memory has been consulted
// (and, for the active page, updated).
struct TEnterDecision {
    enum TAction { Nothing, LoadInActivePage, OpenInNewTab } Action = Nothing;
    std::string Address;
    TKernelType Kernel = ktIE; // engine of the new tab for OpenInNewTab
    std::optional<std::string> PendingAnswer;
    bool Search = false; // a search: on Chromium, in a new tab when the active page is not
};
TEnterDecision DecideEnter(std::string_view text, TKernelType activeKernel, TEngineMemory& memory,
                           std::string_view templateURL, const TSearchSettings* search = nullptr);

} // namespace ovx
