#pragma once
// Script pieces of the compatibility engine. Plain C++, tested without a page.
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// Marker that starts every report the injected script sends through the console.
inline constexpr char kIEReportMarker[] = "\x01ovx\x01";

// Script injected into every frame at document creation. It turns window.status assignments
// into reports, reports each frame's finished document, and reroutes "about:" command
// addresses (frame src attributes and properties, frames inserted with such a src, link
// clicks, location changes) to the private command scheme before Chromium blocks them.
// Only documents of the top-level document's origin put commandToken into their command
// addresses.
std::string IECompatInjectedScript(std::string_view commandToken);
// A fresh random token (hex) for one page's commands.
std::string NewCommandToken();

// One report of the injected script, decoded from a console line.
struct TIEScriptReport {
    std::string Kind;  // "status" or "dc"
    std::string Value; // status text or document address
    bool TopLevel = false;
};
std::optional<TIEScriptReport> ParseIEScriptReport(std::string_view consoleLine);

// "about:" addresses the pages use as commands: about: followed by anything except the
// engine's own blank and srcdoc documents.
bool IsAboutCommandAddress(std::string_view address);
// "ovx-about:<percent-encoded name>" back to "about:<name>"; nullopt for other addresses.
std::optional<std::string> AboutAddressFromCommandUrl(std::string_view url);
// "ovx-about:<token>.<percent-encoded name>" to "about:<name>" when token is the page's;
// nullopt for any other address (a command without the token, or with another).
std::optional<std::string> TrustedCommandFromUrl(std::string_view url, std::string_view token);

// A JavaScript string literal (double quotes) holding text exactly.
std::string JsQuote(std::string_view text);

// Scripts for element access by id; each evaluates to a value the callback receives.
std::string ScriptReadElementValue(std::string_view id);
std::string ScriptWriteElementValue(std::string_view id, std::string_view value);
std::string ScriptReadElementInnerHtml(std::string_view id);
std::string ScriptWriteElementInnerHtml(std::string_view id, std::string_view html);
std::string ScriptRemoveElement(std::string_view id);
std::string ScriptWriteBodyInnerHtml(std::string_view html);
std::string ScriptWriteBodyZoom(std::string_view zoom);
std::string ScriptReadBodyZoom();

} // namespace ovx
