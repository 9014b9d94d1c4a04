/*
 * Sorts typed text into address, host or search, and builds the search address for it.
 * ClassifyTyped runs its tests from cheap to costly and stops at the first that fits, so the name
 * lookup that LoadSearchSettings installs is reached only by a single word without a dot.
 * SearchURLFor works on its own from a template and the terms.
 */
#include "shell/core/SearchRules.h"

#include "platform/ProfileFile.h"
#include "shell/core/HostLookup.h"

#include <cctype>

namespace ovx {
namespace {

constexpr std::string_view kPlaceholder = "{searchTerms}";

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "about:blank", "data:...", "http://...": a scheme name, then ":" not followed by a port.
bool HasScheme(std::string_view text) {
    const size_t colon = text.find(':');
    // At least two characters must precede the colon, which leaves "C:" to IsPath.
    if (colon == std::string_view::npos || colon < 2 || !IsAsciiAlpha(text[0])) return false;
    for (char c : text.substr(0, colon))
        if (!IsAsciiAlpha(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' &&
            c != '-' && c != '.')
            return false;
    const std::string_view rest = text.substr(colon + 1);
    // A digit after the colon means a port, so "localhost:8080" has no scheme, while "about:" has
    // one.
    return rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]));
}

// Calls front(), so the text must not be empty; ClassifyTyped tests for that first.
bool IsPath(std::string_view text) {
    // A drive letter path ("C:\..."), or an absolute path of this system.
    return (text.size() >= 2 && text.find(':') == 1) || text.front() == '/' || text.front() == '\\';
}

} // namespace

std::string SearchURLFor(std::string_view urlTemplate, std::string_view terms) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The unsigned type keeps both table indexes within 0 to 15: a blank (0x20) becomes "%20", and
    // the two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : terms) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    std::string url(urlTemplate);
    const size_t at = url.find(kPlaceholder);
    if (at == std::string::npos) return url + encoded;
    return url.replace(at, kPlaceholder.size(), encoded);
}

TSearchSettings LoadSearchSettings(const TProfileFile& configIni) {
    TSearchSettings settings;
    const std::string url = configIni.ReadString(kSearchSection, kSearchURLKey, "");
    if (!url.empty()) settings.URLTemplate = url;
    settings.HostResolves = [](std::string_view host) {
        return HostResolves(host, std::chrono::milliseconds(300));
    };
    return settings;
}

TTypedKind ClassifyTyped(std::string_view text, const TSearchSettings& settings) {
    if (settings.ForceSearch && !text.empty()) return TTypedKind::Search;
    if (text.empty() || IsPath(text) || HasScheme(text)) return TTypedKind::Address;
    // Blanks are tested before dots, so "what is node.js" is a search although it holds a dot.
    if (text.find_first_of(" \t") != std::string_view::npos) return TTypedKind::Search;
    if (text.find('.') != std::string_view::npos) return TTypedKind::Address;
    const std::string_view host = text.substr(0, text.find_first_of(":/"));
    if (host.empty()) return TTypedKind::Address;
    std::string lower(host);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Plain "localhost" is an Address, but "localhost:8080" is longer than its host part and
    // becomes a Host.
    if (lower == "localhost")
        return host.size() == text.size() ? TTypedKind::Address : TTypedKind::Host;
    return settings.HostResolves && settings.HostResolves(host) ? TTypedKind::Host
                                                                : TTypedKind::Search;
}

} // namespace ovx
