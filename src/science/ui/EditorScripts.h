#pragma once
// Rules and script texts of the formula and graph editor windows. Plain C++, tested without
// a page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

enum class TInjectionMode { Formula, Graph };

// One item of a script injection list: "language#entry#path", the path being a comma-
// separated list of element ids (each further id inside the previous element's frame).
struct TInjectionItem {
    std::string Language;
    std::string Entry;
    std::vector<std::string> Path;
};

// Items are separated by "@"; the list ends at the first empty item. The path is the rest of
// the item after the second "#", so it may hold "#" itself.
std::vector<TInjectionItem> ParseInjectionList(std::string_view list);

// Script that fills the element named by the path: sets its language and then its text (a
// script element runs it), then empties the text again unless the item keeps it (graph mode
// with the language XML). Evaluates to true when the element was found.
std::string ScriptInjectItem(const TInjectionItem& item, std::string_view code,
                             TInjectionMode mode);

// Scripts that evaluate to a JSON array [found, text]: the value or the innerHTML of the
// element the path names.
std::string ScriptReadValueByPath(const std::vector<std::string>& path);
std::string ScriptReadInnerHtmlByPath(const std::vector<std::string>& path);
// Decodes what those scripts evaluate to; nullopt when the element was not found.
std::optional<std::string> DecodeFoundText(std::string_view json);

// The language name the editor pages take: "Chinese" for the interface language "中文",
// otherwise the interface language's own name.
std::string EditorLanguageName(std::string_view interfaceLanguage);

// Calls into the editor pages.
std::string InsertMathCall(std::string_view pendingData);
std::string SetConfigCall(); // the fixed configuration, Chinese texts
std::string SetLanguageCall(std::string_view languageName);
std::string SetGUILanguageCall(std::string_view languageName);
std::string AddDataCall(std::string_view pendingData);
// Calls into the opening page with an editor's result.
std::string InsertMathResultCall(std::string_view result);
std::string InsertDrawResultCall(std::string_view result);

// Where the picture of the drawing area starts in a capture of the graph editor's client
// area: the first white pixel, scanning rows from y = 92 and in each row the columns from
// x = 20 to width - margin (margin 50 when the capture is wider than 300 pixels and the pixel
// at (width - 290, 160) is white, otherwise 250). nullopt when there is none.
struct TPixelPos {
    int X = 0;
    int Y = 0;
};
std::optional<TPixelPos> FindDrawingOrigin(int width, int height,
                                           const std::function<bool(int x, int y)>& isWhite);

} // namespace ovx
