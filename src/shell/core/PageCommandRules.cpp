#include "shell/core/PageCommandRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ovx {
namespace {

// The dot is part of the result: "/a/page.htm" gives ".HTM". A dot before the last slash belongs
// to a folder, so "/a.b/readme" gives an empty text.
std::string UpperExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(path.substr(dot));
    // The cast is needed because std::toupper is undefined for negative char values, which UTF-8
    // bytes can be.
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// Characters no file name may hold on either system the pages come from, and the path
// separators.
bool ForbiddenInFileName(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos;
}

} // namespace

TOpenFileAction OpenFileActionFor(std::string_view path) {
    static constexpr std::array<std::string_view, 10> kPages{
        ".HTM", ".HTML", ".ASP", ".ASPX", ".PHP", ".JSP", ".JPG", ".JPEG", ".BMP", ".GIF"};
    const std::string ext = UpperExtension(path);
    if (std::find(kPages.begin(), kPages.end(), ext) != kPages.end())
        return TOpenFileAction::PageOnEngineChoice;
    if (ext == ".STP") return TOpenFileAction::AnswerPage;
    if (ext == ".SEP" || ext == ".SPD") return TOpenFileAction::PaperViewer;
    return TOpenFileAction::AssociatedProgram;
}

TPictureSize PictureSize(int pageWidth, int pageHeight) {
    const int width = std::clamp(pageWidth, 1, kMaxPictureWidth);
    int height = std::clamp(pageHeight, 1, kMaxPictureHeight);
    if (int64_t(width) * height > kMaxPicturePixels) height = int(kMaxPicturePixels / width);
    return {width, height};
}

std::string PictureFileName(std::string_view chosen, int filterIndex) {
    static constexpr std::array<std::string_view, 4> kExt{".jpg", ".bmp", ".png", ".gif"};
    // This check also guards the array access below, where filter 1 reads index 0 and filter 4
    // reads index 3.
    if (filterIndex < 1 || filterIndex > 4) return std::string(chosen);
    std::string name(chosen);
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "shot.old.png" with filter 4 becomes "shot.old.gif". In
    // "/pics.d/page" the dot lies before the slash, so the name stays whole and only gains an
    // extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + std::string(kExt[size_t(filterIndex - 1)]);
}

const char* PictureFormat(int filterIndex) {
    switch (filterIndex) {
    case 2:
        return "BMP";
    case 3:
        return "PNG";
    case 4:
        return "GIF";
    default:
        return filterIndex <= 1 ? "JPEG" : "BMP";
    }
}

std::string SourceFileName(std::string_view url) {
    // Counted in characters, not bytes, so a non-ASCII address is never cut inside one.
    std::string name;
    size_t character = 0;
    for (size_t i = 0; i < url.size() && character < 17; ++character) {
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(url[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A sequence cut off at the end of the text is clamped to the bytes left, so the index
        // cannot run past the end.
        length = std::min(length, url.size() - i);
        if (character >= 7) {
            if (length == 1 && ForbiddenInFileName(lead))
                name += '_';
            else
                name.append(url.substr(i, length));
        }
        i += length;
    }
    return name + ".txt";
}

std::string QtFilterText(std::string_view vclFilter) {
    std::string out;
    size_t pos = 0;
    while (pos < vclFilter.size()) {
        const size_t bar = vclFilter.find('|', pos);
        if (bar == std::string_view::npos) break;
        const size_t end = std::min(vclFilter.find('|', bar + 1), vclFilter.size());
        std::string patterns(vclFilter.substr(bar + 1, end - bar - 1));
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        // Descriptions that show their patterns already ("JPEG文件(*.jpg;*.jpeg)") lose them:
        // the dialog shows the patterns it was given after the description.
        std::string description(vclFilter.substr(pos, bar - pos));
        const size_t open = description.rfind('(');
        if (!description.empty() && description.back() == ')' && open != std::string::npos &&
            description.find('*', open) != std::string::npos) {
            description.erase(open);
            while (!description.empty() && description.back() == ' ')
                description.pop_back();
        }
        if (!out.empty()) out += ";;";
        out += description + " (" + patterns + ")";
        pos = end + 1;
    }
    return out;
}

} // namespace ovx
