#include "shell/core/NavigationRules.h"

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
    return ktNone;
}

void TEngineMemory::SaveLastURL(std::string_view url, TKernelType kernel) {
    // "file:///..." addresses have no host. An empty key would make every local file share
    // one remembered engine, and a missing key already reads as the default.
    if (GetRealURL(url).empty()) return;
    FIni.WriteString(kUrlSection, GetRealURL(url), kernel == ktIE ? "IE" : "Webkit");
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

bool IsLXURL(std::string_view url, const std::vector<std::string>& domains) {
    for (const std::string& domain : domains)
        if (!domain.empty() && ContainsNoCase(url, domain)) return true;
    return false;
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
