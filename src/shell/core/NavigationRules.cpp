#include "shell/core/NavigationRules.h"

#include "shell/core/FileUrls.h"

#include "config/ConfigError.h"
#include "platform/CodePage.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <filesystem>

namespace ovx {
namespace {

constexpr std::string_view kUrlSection = "URL";

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    // Blank text has to leave here: npos as the start of substr would throw std::out_of_range.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return LowerAscii(text).find(LowerAscii(part)) != std::string::npos;
}

} // namespace

std::string GetRealURL(std::string_view url) {
    const size_t slashes = url.find("//");
    if (slashes == std::string_view::npos) return std::string(url);
    const std::string_view rest = url.substr(slashes + 2);
    return std::string(rest.substr(0, rest.find('/')));
}

TKernelType TEngineMemory::GetKernelTypeByURL(std::string_view url) const {
    // A host the memory does not know takes the engine chosen in the options (IE unless set).
    const std::string fallback =
        FIni.ReadString("Setting", "DefaultEngine", "IE") == "Webkit" ? "Webkit" : "IE";
    const std::string value = FIni.ReadString(kUrlSection, GetRealURL(url), fallback);
    if (value == "IE") return ktIE;
    if (value == "Webkit") return ktWebKit;
    // Reached only by a stored value that is neither exact spelling, since the fallback is one of
    // the two. EngineChoice reads it as ktIE, while DecideEnter keeps the active engine.
    return ktNone;
}

void TEngineMemory::SaveLastURL(std::string_view url, TKernelType kernel) {
    // "file:///..." addresses have no host. An empty key would make every local file share
    // one remembered engine, and a missing key already reads as the default.
    const std::string host = GetRealURL(url);
    if (host.empty()) return;
    const char* engine = kernel == ktIE ? "IE" : "Webkit";
    // Every Enter asks to remember; rewriting the file (and waiting for the disk) each time
    // would hold up the page being opened.
    if (FIni.ValueExists(kUrlSection, host) && FIni.ReadString(kUrlSection, host) == engine) return;
    FIni.WriteString(kUrlSection, host, engine);
}

TKernelType TEngineMemory::EngineChoice(std::string_view url) const {
    const TKernelType kernel = GetKernelTypeByURL(url);
    return kernel == ktNone ? ktIE : kernel;
}

std::string GetDefaultURL(const TRegistry& hkcu) {
    bool wrongType = false;
    auto value =
        hkcu.ReadString("Software\\Microsoft\\Internet Explorer\\Main\\", "Start Page", &wrongType);
    if (wrongType) throw TConfigError("Invalid data type for 'Start Page'");
    return value.value_or("");
}

std::string WebHostOf(std::string_view url) {
    const std::string text = LowerAscii(Trim(url));
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://"})
        if (text.rfind(scheme, 0) == 0) rest = std::string_view(text).substr(scheme.size());
    if (rest.empty()) return {};
    // The authority ends at the first "/", "?", "#" or backslash (which browsers read as "/").
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        host = std::string(authority.substr(0, authority.find(']') + 1));
    } else {
        host = std::string(authority.substr(0, authority.find(':')));
    }
    // "maker.example." names the same host as "maker.example".
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    // A host with percent escapes or spaces is not one the engine would load as written.
    if (host.find_first_of("% \t") != std::string::npos) return {};
    return host;
}

bool IsLXURL(std::string_view url, const std::vector<std::string>& domains) {
    const std::string host = WebHostOf(url);
    if (host.empty()) return false;
    for (const std::string& listed : domains) {
        std::string domain = LowerAscii(Trim(listed));
        while (!domain.empty() && domain.front() == '.')
            domain.erase(0, 1);
        if (domain.empty()) continue;
        if (host == domain) return true;
        if (host.size() > domain.size() + 1 && host.ends_with(domain) &&
            host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

bool IsTemplatePage(std::string_view url, std::string_view templateDir) {
    if (templateDir.empty()) return false;
    const std::optional<std::string> local = LocalPathOfFileUrl(url);
    if (!local) return false;
    const std::string& decoded = *local;
    if (decoded.find('\0') != std::string::npos) return false;
    namespace fs = std::filesystem;
    // Symbolic links resolved on both sides: a link inside the folder may point anywhere.
    std::error_code fileError, dirError;
    const fs::path file = fs::weakly_canonical(fs::path(decoded), fileError);
    fs::path dir = fs::weakly_canonical(fs::path(std::string(templateDir)), dirError);
    if (fileError || dirError) return false;
    if (!dir.has_filename()) dir = dir.parent_path();
    const fs::path relative = file.lexically_relative(dir);
    if (relative.empty()) return false;
    const std::string first = relative.begin()->string();
    return first != ".." && first != "." && !relative.is_absolute();
}

TNormalisedEntry NormaliseAddressEntry(std::string_view input, std::string_view templateURL,
                                       const TSearchSettings* search) {
    TNormalisedEntry entry;
    const std::string_view text = Trim(input);
    if (text.empty() || StartsWithNoCase(text, "ovx://")) return entry;
    const TTypedKind kind = search ? ClassifyTyped(text, *search) : TTypedKind::Address;
    if (kind == TTypedKind::Search) {
        entry.Address = SearchURLFor(search->URLTemplate, text);
        entry.Search = true;
        return entry;
    }
    if (kind == TTypedKind::Host) {
        entry.Address = "http://" + std::string(text);
        return entry;
    }
    std::string address(text);
    if (ContainsNoCase(address, ".stp")) {
        entry.PendingAnswer = address;
        address = std::string(templateURL) + "answer.htm";
    }
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "rtsp://", "mms://",
                                                    "file://", "res://",   "ftp://"};
    bool hasScheme = false;
    for (std::string_view scheme : kSchemes)
        hasScheme = hasScheme || StartsWithNoCase(address, scheme);
    if (!hasScheme) {
        const bool drivePath = address.size() >= 2 && address.find(':') == 1;
        if (drivePath) {
            const char last = address.back();
            address = "file://" + address + ((last == '\\' || last == '/') ? "" : "/");
        } else if (address.front() == '/') {
            // An absolute Linux path: the "/" that marks a folder goes only after an existing
            // folder; a file keeps its name.
            std::error_code ec;
            const bool folder = address.back() != '/' && std::filesystem::is_directory(address, ec);
            address = "file://" + address + (folder ? "/" : "");
        } else if (address.find('.') != std::string::npos) {
            address = "http://" + address;
        } else if (SameTextAscii(address, "localhost")) {
            address = "http://" + address;
        }
    }
    entry.Address = std::move(address);
    return entry;
}

TEnterDecision DecideEnter(std::string_view text, TKernelType activeKernel, TEngineMemory& memory,
                           std::string_view templateURL, const TSearchSettings* search) {
    TEnterDecision decision;
    TNormalisedEntry entry = NormaliseAddressEntry(text, templateURL, search);
    if (entry.Address.empty()) return decision;
    decision.Address = std::move(entry.Address);
    decision.PendingAnswer = std::move(entry.PendingAnswer);
    decision.Search = entry.Search;
    if (entry.Search) {
        // Searches open on the Chromium engine; the engine memory is not asked or changed.
        decision.Kernel = ktWebKit;
        decision.Action = activeKernel == ktWebKit ? TEnterDecision::LoadInActivePage
                                                   : TEnterDecision::OpenInNewTab;
        return decision;
    }
    const TKernelType wanted = memory.GetKernelTypeByURL(decision.Address);
    if (wanted == activeKernel || wanted == ktNone) {
        memory.SaveLastURL(decision.Address, activeKernel);
        decision.Action = TEnterDecision::LoadInActivePage;
        decision.Kernel = activeKernel;
    } else {
        decision.Action = TEnterDecision::OpenInNewTab;
        decision.Kernel = wanted;
    }
    return decision;
}

} // namespace ovx
