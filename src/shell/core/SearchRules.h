#pragma once
// What typed text is a search rather than an address, and the search engine's address for it.
#include <functional>
#include <string>
#include <string_view>

namespace ovx {

// Config.ini section `Search`, key `URL`: an address with the placeholder `{searchTerms}`.
inline constexpr char kSearchSection[] = "Search";
inline constexpr char kSearchURLKey[] = "URL";
inline constexpr char kDefaultSearchURL[] = "https://www.bing.com/search?q={searchTerms}";

struct TSearchSettings {
    std::string URLTemplate = kDefaultSearchURL;
    // Whether the system resolves a single word as a host name; none: it does not.
    std::function<bool(std::string_view host)> HostResolves;
    // The user chose to search for the text (the search line of the suggestions).
    bool ForceSearch = false;
};

class TProfileFile;
// The search address of "Config.ini" (the default when missing or empty) and the system's
// name lookup, waiting at most 300 ms.
TSearchSettings LoadSearchSettings(const TProfileFile& configIni);

// The terms, URL-encoded as UTF-8 (every byte but letters, digits and "-._~"), in place of
// `{searchTerms}`; a template without the placeholder gets them at its end.
std::string SearchURLFor(std::string_view urlTemplate, std::string_view terms);

// What a trimmed text typed into the address bar is:
// - Address: the address rules decide (a scheme as in "about:blank", a path, a dot and no
//   blank, "localhost");
// - Host: a single word without a dot whose host part (before any ":port" or "/path") is
//   "localhost" or a name the system resolves: opened as "http://" + text;
// - Search: a text with a blank, or any other single word; with ForceSearch any text.
enum class TTypedKind { Address, Host, Search };
TTypedKind ClassifyTyped(std::string_view text, const TSearchSettings& settings);

} // namespace ovx
