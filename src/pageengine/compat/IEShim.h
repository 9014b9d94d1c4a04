#pragma once
// The shim layer of compatibility pages: the old engine's page interfaces, as one script of
// the program folder ("IEShim.js"), and the plain rules of the host side it talks to.
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

inline constexpr char kIEShimFileName[] = "IEShim.js";

// The shim's text from the program folder, read once per folder; empty (with a trace line)
// when the file is missing, and compatibility pages then run without it.
const std::string& IEShimScript();
// The shim for one page: its requests that need the user carry the page's token (hex).
std::string IEShimScriptFor(std::string_view token);

// "id;modal;width;height" of a dialog the page is about to open.
struct TIEDialogRequest {
    std::string Id;
    bool Modal = true;
    int Width = 0, Height = 0;
};
// Sizes are kept inside the screen-sized box a dialog may take.
std::optional<TIEDialogRequest> ParseIEDialogRequest(std::string_view value);

// ["url","title"] of window.external.AddFavorite.
struct TIEFavoriteRequest {
    std::string Url, Title;
};
std::optional<TIEFavoriteRequest> ParseIEFavoriteRequest(std::string_view value);

// Script that hands a dialog's return value (JSON text, "" for none) to the page that opened it.
std::string ScriptIEDialogEnded(std::string_view id, std::string_view returnJson);
// Script that gives the page's shim the clipboard text it may read.
std::string ScriptIEClipboardText(std::string_view text);

} // namespace ovx
