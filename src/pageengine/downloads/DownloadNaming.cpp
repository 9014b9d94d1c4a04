#include "pageengine/downloads/DownloadNaming.h"

#include <sys/stat.h>

namespace ovx {

namespace {

// Characters that change how a name is shown without showing themselves: bidirectional
// controls and the other format characters, line separators, and C0/C1 controls. A name
// like "homework" RLO "txt.desktop" would otherwise read as a text file.
bool IsHiddenCharacter(char32_t c) {
    static constexpr struct {
        char32_t First, Last;
    } kRanges[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& r : kRanges)
        if (c >= r.First && c <= r.Last) return true;
    return false;
}

// Decodes one UTF-8 character at text[i]; its length in len, 0 for a byte that starts none.
char32_t DecodeUtf8(const std::string& text, size_t i, size_t& len) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return len = 0, 0;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return len = 0, 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    return c;
}

} // namespace

std::string PlainDownloadName(const std::string& suggested) {
    std::string name = suggested;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Bytes that are no UTF-8 are dropped with the hidden characters.
    std::string clean;
    for (size_t i = 0; i < name.size();) {
        size_t len = 0;
        const char32_t c = DecodeUtf8(name, i, len);
        if (len == 0) {
            ++i;
            continue;
        }
        if (!IsHiddenCharacter(c)) clean.append(name, i, len);
        i += len;
    }
    const size_t first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    if (clean.size() > kMaxDownloadNameBytes) {
        // Keep a short extension; cut the base on a UTF-8 character boundary.
        const size_t dot = clean.find_last_of('.');
        const std::string ext =
            dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : "";
        size_t cut = kMaxDownloadNameBytes - ext.size();
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean = clean.substr(0, cut) + ext;
    }
    return clean.empty() ? "download" : clean;
}

std::string DownloadTargetPath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
    const std::string direct = folder + name;
    if (!exists(direct)) return direct;
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    for (int i = 1;; ++i) {
        const std::string candidate = folder + base + "(" + std::to_string(i) + ")." + ext;
        if (!exists(candidate)) return candidate;
    }
}

bool EnsureDownloadFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(folder.c_str(), 0755) == 0;
}

} // namespace ovx
