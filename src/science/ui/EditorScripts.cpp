/*
 * Builds the script text that drives the editor pages and decodes what the reading scripts answer;
 * running the scripts is left to the caller. An injection list is parsed into items, and each item
 * with its text becomes one fill script. Reading scripts answer with a JSON pair that
 * DecodeFoundText unpacks. Texts passed in go through JsQuote, so they arrive as literals and not
 * as code. The pixel scan at the end stands apart from this.
 */
#include "science/ui/EditorScripts.h"

#include "pageengine/compat/IECompatScript.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace ovx {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Script expression for the element the path names, or null: the first id in the editor's
// document, every further one in the document of the previous element's frame.
std::string ElementByPath(const std::vector<std::string>& path) {
    // For the path frame,box the script finds frame in the page, moves to its
    // contentWindow.document and finds box there. A missing element or frame document gives null,
    // and so does an empty path.
    std::string ids = "[";
    for (size_t i = 0; i < path.size(); ++i)
        ids += (i ? "," : "") + JsQuote(path[i]);
    ids += "]";
    return "(function(ids){var d=document,el=null;for(var i=0;i<ids.length;i++){"
           "if(i>0){var w=el&&el.contentWindow;d=w&&w.document;if(!d)return null;}"
           "el=d.getElementById(ids[i]);if(!el)return null;}return el;})(" +
           ids + ")";
}

// member is spliced in as code, so it must be a fixed property name. The flag in the pair tells an
// empty value, [true,""], from a missing element or property; a script error also answers
// [false,""].
std::string ReadByPath(const std::vector<std::string>& path, const char* member) {
    return "(function(){try{var el=" + ElementByPath(path) +
           ";if(!el)return JSON.stringify([false,'']);var v=el." + member +
           ";return JSON.stringify([v!==undefined&&v!==null,v==null?'':String(v)]);}"
           "catch(e){return JSON.stringify([false,'']);}})()";
}

} // namespace

// Items are separated by @, fields by # and ids by commas: XML#data#frame,box gives language XML,
// entry data and a path of two ids. An empty item ends the list, so A#b@@C#d yields only the
// first.
std::vector<TInjectionItem> ParseInjectionList(std::string_view list) {
    std::vector<TInjectionItem> items;
    while (true) {
        const size_t at = list.find('@');
        const std::string_view item = list.substr(0, at);
        if (item.empty()) break;
        TInjectionItem parsed;
        const size_t first = item.find('#');
        parsed.Language = std::string(item.substr(0, first));
        if (first != std::string_view::npos) {
            const std::string_view afterFirst = item.substr(first + 1);
            const size_t second = afterFirst.find('#');
            parsed.Entry = std::string(afterFirst.substr(0, second));
            if (second != std::string_view::npos) {
                std::string_view path = afterFirst.substr(second + 1);
                while (true) {
                    const size_t comma = path.find(',');
                    parsed.Path.emplace_back(path.substr(0, comma));
                    if (comma == std::string_view::npos) break;
                    path = path.substr(comma + 1);
                }
            }
        }
        items.push_back(std::move(parsed));
        if (at == std::string_view::npos) break;
        list = list.substr(at + 1);
    }
    return items;
}

std::string ScriptInjectItem(const TInjectionItem& item, std::string_view code,
                             TInjectionMode mode) {
    // Only XML in Graph mode stays in the element; other text is taken out again at the end of the
    // same script.
    const bool keep = mode == TInjectionMode::Graph && EqualsNoCase(item.Language, "XML");
    // A script element runs its text only once; a fresh copy of it runs every new text, as
    // the old engine did on each assignment. Other elements just hold the text.
    return "(function(){var el=" + ElementByPath(item.Path) +
           ";if(!el)return false;var lang=" + JsQuote(item.Language) + ",code=" + JsQuote(code) +
           ";if(el.tagName==='SCRIPT'){var s=el.ownerDocument.createElement('script');"
           "for(var i=0;i<el.attributes.length;i++)s.setAttribute(el.attributes[i].name,"
           "el.attributes[i].value);s.setAttribute('language',lang);s.text=code;"
           "el.parentNode.replaceChild(s,el);el=s;}else{el.setAttribute('language',lang);"
           "el.textContent=code;}" +
           (keep ? "" : "if(el.tagName==='SCRIPT')el.text='';else el.textContent='';") +
           "return true;})()";
}

std::string ScriptReadValueByPath(const std::vector<std::string>& path) {
    return ReadByPath(path, "value");
}

std::string ScriptReadInnerHtmlByPath(const std::vector<std::string>& path) {
    return ReadByPath(path, "innerHTML");
}

// Accepts only a two-element array of true and a string. A found but empty value therefore gives
// an empty string, while malformed JSON gives nullopt just as a missing element does.
std::optional<std::string> DecodeFoundText(std::string_view json) {
    try {
        const auto parsed = nlohmann::json::parse(json);
        if (!parsed.is_array() || parsed.size() != 2 || !parsed[0].is_boolean() ||
            !parsed[1].is_string() || !parsed[0].get<bool>())
            return std::nullopt;
        return parsed[1].get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string EditorLanguageName(std::string_view interfaceLanguage) {
    // Any other name, an empty one included, passes unchanged.
    if (interfaceLanguage == "中文") return "Chinese";
    return std::string(interfaceLanguage);
}

std::string InsertMathCall(std::string_view pendingData) {
    return "insertMath(" + JsQuote(pendingData) + ")";
}

std::string SetConfigCall() {
    return "setConfig(\"Default,Default,block,Chinese,24,#000000\")";
}

std::string SetLanguageCall(std::string_view languageName) {
    return "MathStart.Language=" + JsQuote(languageName) + ";setLanguage();";
}

std::string SetGUILanguageCall(std::string_view languageName) {
    return "setGUILanguage(" + JsQuote(languageName) + ")";
}

std::string AddDataCall(std::string_view pendingData) {
    return "AddData(\"1.0\"," + JsQuote(pendingData) + ")";
}

std::string InsertMathResultCall(std::string_view result) {
    return "RUDeduduv_insertMath(" + JsQuote(result) + ")";
}

std::string InsertDrawResultCall(std::string_view result) {
    return "RUDeduduv_insertDraw(" + JsQuote(result) + ")";
}

// Returns the first white pixel, going row by row from y = 92 and in each row from x = 20. The
// probe decides how far right a row is searched: with width 1000 it looks at (710, 160), and the
// last column is 950 if that is white, else 750. Below width 270 the last column falls under 20,
// so nothing is found.
std::optional<TPixelPos> FindDrawingOrigin(int width, int height,
                                           const std::function<bool(int x, int y)>& isWhite) {
    const int probeX = width - 290;
    const bool wide = width > 300 && probeX >= 0 && height > 160 && isWhite(probeX, 160);
    const int lastX = std::min(width - 1, width - (wide ? 50 : 250));
    for (int y = 92; y < height; ++y)
        for (int x = 20; x <= lastX; ++x)
            if (isWhite(x, y)) return TPixelPos{x, y};
    return std::nullopt;
}

} // namespace ovx
