/*
 * Supplies the shim script with a page's token in it, parses the text requests that pages send
 * back, and builds the scripts that answer them. The parsers return nullopt for malformed input,
 * so a caller gets a complete request or none. The script text and its folder are the only state
 * kept between calls, guarded by a mutex.
 */
#include "pageengine/compat/IEShim.h"

#include "pageengine/compat/IECompatScript.h"
#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

namespace ovx {

namespace {

// Larger than any screen a dialog is shown on; smaller than what a page could use to cover it.
constexpr int kDialogMin = 120, kDialogMaxWidth = 1600, kDialogMaxHeight = 1200;

bool ReadInt(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Text left over, as in "12px", fails, and so do an empty field and a number too large for
    // int.
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

const std::string& IEShimScript() {
    static std::mutex lock;
    static std::string folder, script;
    std::lock_guard guard(lock);
    const std::string current = ProgramDir();
    if (current != folder) {
        // The folder is remembered before the read, so a failed read is not repeated until the
        // folder changes.
        folder = current;
        script.clear();
        if (!ReadWholeFile(folder + kIEShimFileName, script))
            WriteLog("IEShim", std::string("missing: ") + folder + kIEShimFileName);
    }
    return script;
}

std::string IEShimScriptFor(std::string_view token) {
    std::string script = IEShimScript();
    const std::string_view mark = "@ASK_TOKEN@";
    std::string hex;
    // Only hex digits pass, so the token cannot end a string literal or add code where it is
    // inserted.
    for (char c : token)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    if (const size_t at = script.find(mark); at != std::string::npos)
        script.replace(at, mark.size(), hex);
    return script;
}

std::optional<TIEDialogRequest> ParseIEDialogRequest(std::string_view value) {
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const size_t semi = value.find(';');
        // The first three fields must end in a semicolon and the fourth must not, so three or five
        // fields are refused.
        if ((semi == std::string_view::npos) != (i == 3)) return std::nullopt;
        parts[i] = value.substr(0, semi);
        value = semi == std::string_view::npos ? std::string_view() : value.substr(semi + 1);
    }
    TIEDialogRequest r;
    if (parts[0].size() != 24 || !std::all_of(parts[0].begin(), parts[0].end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    if (parts[1] != "0" && parts[1] != "1") return std::nullopt;
    if (!ReadInt(parts[2], r.Width) || !ReadInt(parts[3], r.Height)) return std::nullopt;
    r.Id = parts[0];
    r.Modal = parts[1] == "1";
    // Sizes out of range are adjusted, not refused: 5000 by -10 becomes 1600 by 120.
    r.Width = std::clamp(r.Width, kDialogMin, kDialogMaxWidth);
    r.Height = std::clamp(r.Height, kDialogMin, kDialogMaxHeight);
    return r;
}

std::optional<TIEFavoriteRequest> ParseIEFavoriteRequest(std::string_view value) {
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(value.data(), qsizetype(value.size())));
    const QJsonArray a = doc.array();
    if (!doc.isArray() || a.size() != 2 || !a[0].isString() || !a[1].isString())
        return std::nullopt;
    return TIEFavoriteRequest{a[0].toString().toStdString(), a[1].toString().toStdString()};
}

std::string ScriptIEDialogEnded(std::string_view id, std::string_view returnJson) {
    // Where the page lacks the shim's function, && skips the call; JsQuote keeps both values plain
    // string arguments.
    return "window.__ovxShimDialogEnded&&window.__ovxShimDialogEnded(" + JsQuote(id) + "," +
           JsQuote(returnJson) + ")";
}

std::string ScriptIEClipboardText(std::string_view text) {
    return "window.__ovxShimClipboard&&window.__ovxShimClipboard(" + JsQuote(text) + ")";
}

} // namespace ovx
