/*
 * Builds the JavaScript that compatibility pages run and reads back what that script sends to the
 * host. Information returns on two paths: console lines that start with a marker and carry a small
 * JSON report, and ovx-about: addresses that stand in for about: commands. A token created here is
 * written into the script, and a command address counts as trusted only when it carries that
 * token. The remaining functions build self-contained expressions that read or change the
 * document, with caller text passing through JsQuote.
 */
#include "pageengine/compat/IECompatScript.h"

#include "platform/CodePage.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace ovx {

// Copies the shared script text and fills in the token, so one page's token never stays in the
// static string. The script marks its window with __ovxCompat and returns early when run there
// again; otherwise the src setter and setAttribute would be wrapped twice.
std::string IECompatInjectedScript(std::string_view commandToken) {
    // A command address can enter by several routes, and each is rerouted: the frame src property,
    // setAttribute, frames parsed from markup, the navigate event and link clicks. In a document
    // that may command, about:foo?x=1 becomes ovx-about:TOKEN.foo%3Fx%3D1, while about:blank and
    // about:srcdoc pass unchanged. The original setAttribute, getAttribute and console.debug are
    // captured first, so the script's own calls bypass its wrapper and later replacements by the
    // page. The prefix written by report() must match the marker ParseIEScriptReport tests.
    static const std::string script = R"JS((function () {
  if (window.__ovxCompat) return;
  Object.defineProperty(window, '__ovxCompat', { value: true });
  var log = console.debug.bind(console);
  var setAttr = Element.prototype.setAttribute;
  var getAttr = Element.prototype.getAttribute;
  function report(kind, value) {
    log('\u0001ovx\u0001' + JSON.stringify({ k: kind, v: String(value), top: window === window.top }));
  }
  function isCommand(u) {
    return typeof u === 'string' && /^about:/i.test(u) && !/^about:(blank|srcdoc)(?![^#?])/i.test(u);
  }
  // Commands count from the top-level document and frames of its origin; a frame of
  // another origin (an advertisement) reroutes without the token, and the host ignores it.
  var commandToken = '@COMMAND_TOKEN@';
  var topWindow = window.top;
  function mayCommand() {
    if (window === topWindow) return true;
    try { return topWindow.location.origin === location.origin; } catch (e) { return false; }
  }
  function rerouted(u) {
    return 'ovx-about:' + (mayCommand() ? commandToken + '.' : '') + encodeURIComponent(u.substring(6));
  }
  function isFrame(el) { return el && el.tagName && /^i?frame$/i.test(el.tagName); }

  var statusText = '';
  try {
    Object.defineProperty(window, 'status', {
      configurable: true,
      get: function () { return statusText; },
      set: function (v) { statusText = String(v); report('status', statusText); }
    });
  } catch (e) {}

  [window.HTMLIFrameElement, window.HTMLFrameElement].forEach(function (C) {
    if (!C) return;
    var d = Object.getOwnPropertyDescriptor(C.prototype, 'src');
    if (!d || !d.set) return;
    Object.defineProperty(C.prototype, 'src', {
      configurable: true, enumerable: d.enumerable, get: d.get,
      set: function (v) { v = String(v); d.set.call(this, isCommand(v) ? rerouted(v) : v); }
    });
  });
  Element.prototype.setAttribute = function (name, value) {
    if (isFrame(this) && String(name).toLowerCase() === 'src' && isCommand(String(value)))
      value = rerouted(String(value));
    return setAttr.call(this, name, value);
  };

  // Frames that arrive with a command src (parsed or inserted as markup) already went to a
  // blocked page; send each one to its rerouted address once.
  var handled = new WeakMap();
  function fixFrame(el) {
    if (!isFrame(el)) return;
    var src = getAttr.call(el, 'src');
    if (!isCommand(src) || handled.get(el) === src) return;
    handled.set(el, src);
    setTimeout(function () {
      try { el.contentWindow.location.replace(rerouted(src)); } catch (e) {}
    }, 0);
  }
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      r.addedNodes.forEach(function (n) {
        if (n.nodeType !== 1) return;
        fixFrame(n);
        if (n.querySelectorAll) n.querySelectorAll('iframe,frame').forEach(fixFrame);
      });
    });
  }).observe(document, { childList: true, subtree: true });

  if (window.navigation) {
    navigation.addEventListener('navigate', function (e) {
      var url = e.destination && e.destination.url;
      if (isCommand(url) && e.cancelable) {
        e.preventDefault();
        location.href = rerouted(url);
      }
    });
  }
  document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    var href = a ? getAttr.call(a, 'href') : null;
    if (isCommand(href)) {
      e.preventDefault();
      location.href = rerouted(href);
    }
  }, true);
  window.addEventListener('load', function () { report('dc', location.href); });
})();)JS";
    std::string out = script;
    const std::string_view mark = "@COMMAND_TOKEN@";
    // The token is hex; anything else could break out of the literal.
    std::string token;
    // Pass hex tokens only: a dropped character would make the script's token differ from the one
    // TrustedCommandFromUrl is given, and commands would no longer match.
    for (char c : commandToken)
        if (std::isxdigit(static_cast<unsigned char>(c))) token += c;
    // The placeholder must stay in the script text: if it is missing, find returns npos and
    // replace throws std::out_of_range. Only its first occurrence is filled in.
    out.replace(out.find(mark), mark.size(), token);
    return out;
}

// Each of the 32 digits takes the low four bits of a fresh random number, 128 bits in all. Hex
// digits survive the filter in IECompatInjectedScript and can't be confused with the dot that ends
// the token in an address.
std::string NewCommandToken() {
    std::random_device random;
    std::string token;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        token += kHex[random() & 15];
    return token;
}

namespace {

// Reads one JSON string literal starting at pos (at the opening quote); enough for the
// reports the injected script writes with JSON.stringify.
bool ReadJsonString(std::string_view s, size_t& pos, std::string& out) {
    // On success pos ends just past the closing quote, where the caller goes on reading. After a
    // failure pos and out hold a partial state and must not be used.
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        char e = s[pos++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // The four digits must be present before they are read. If they don't start as a
            // number, stoul throws, which ParseIEScriptReport turns into a rejected report.
            if (pos + 4 > s.size()) return false;
            unsigned cp = std::stoul(std::string(s.substr(pos, 4)), nullptr, 16);
            pos += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && pos + 6 <= s.size() && s[pos] == '\\' &&
                s[pos + 1] == 'u') {
                unsigned lo = std::stoul(std::string(s.substr(pos + 2, 4)), nullptr, 16);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    pos += 6;
                }
            }
            AppendUtf8(out, cp);
            break;
        }
        default:
            return false;
        }
    }
    // The text ran out before a closing quote, so a cut-off line is refused.
    return false;
}

// The -1 for a non-hex character lets the address decoder test both digits before it combines
// them.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ElementExpr(std::string_view id) {
    return "document.getElementById(" + JsQuote(id) + ")";
}

} // namespace

// After the marker, {"k":"status","v":"Done","top":true} gives Kind "status", Value "Done" and
// TopLevel true. Any departure from that exact layout, even an extra space, gives nullopt.
std::optional<TIEScriptReport> ParseIEScriptReport(std::string_view line) {
    const std::string_view marker = kIEReportMarker;
    if (line.substr(0, marker.size()) != marker) return std::nullopt;
    std::string_view json = line.substr(marker.size());
    // The script always writes {"k":"..","v":"..","top":true|false} in this order.
    TIEScriptReport report;
    size_t pos = 0;
    if (json.substr(0, 5) != "{\"k\":") return std::nullopt;
    pos = 5;
    try {
        if (!ReadJsonString(json, pos, report.Kind)) return std::nullopt;
        if (json.substr(pos, 5) != ",\"v\":") return std::nullopt;
        pos += 5;
        if (!ReadJsonString(json, pos, report.Value)) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    // Comparing the whole remainder also rejects anything that follows the closing brace.
    std::string_view rest = json.substr(pos);
    if (rest == ",\"top\":true}")
        report.TopLevel = true;
    else if (rest == ",\"top\":false}")
        report.TopLevel = false;
    else
        return std::nullopt;
    return report;
}

// Must agree with isCommand in the injected script. about:blank, about:blank#top and
// about:srcdoc?x belong to the engine, while about:blankpage counts as a command.
bool IsAboutCommandAddress(std::string_view a) {
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (char& c : r)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    // Twelve characters cover the longest name compared, "about:srcdoc"; the case of the rest
    // doesn't matter.
    const std::string l = lower(a.substr(0, 12));
    if (l.rfind("about:", 0) != 0) return false;
    for (std::string_view own : {"about:blank", "about:srcdoc"}) {
        if (l.rfind(own, 0) == 0) {
            const size_t n = own.size();
            // The size test comes first because a[n] doesn't exist when the address ends right
            // after the name.
            if (a.size() == n || a[n] == '#' || a[n] == '?') return false;
        }
    }
    return true;
}

// Undoes the script's encodeURIComponent: ovx-about:foo%3Fx gives about:foo?x. A token is not
// removed here, so tokened addresses go through TrustedCommandFromUrl.
std::optional<std::string> AboutAddressFromCommandUrl(std::string_view url) {
    const std::string_view prefix = "ovx-about:";
    if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string out = "about:";
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it stands. Decoded
        // characters aren't scanned again, so %2541 becomes %41, not A.
        if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 &&
            HexValue(url[i + 2]) >= 0) {
            out += char(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// An empty token is refused, since otherwise the prefix would shrink to "ovx-about:." and match
// addresses without a token. The token and its dot are cut off before decoding.
std::optional<std::string> TrustedCommandFromUrl(std::string_view url, std::string_view token) {
    const std::string prefix = "ovx-about:" + std::string(token) + ".";
    if (token.empty() || url.substr(0, prefix.size()) != prefix) return std::nullopt;
    return AboutAddressFromCommandUrl("ovx-about:" + std::string(url.substr(prefix.size())));
}

// Returns the text with its surrounding quotes, ready to paste into an expression. Other UTF-8
// bytes pass through unchanged.
std::string JsQuote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
            out += "\\x3C";
            break; // keeps "</script>" harmless inside markup
        default:
            // The remaining control characters become two-digit escapes, so byte 1 is written as
            // \x01.
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else if (c == 0xE2 && i + 2 < text.size() &&
                       static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // The character takes three bytes; two are skipped here and the loop steps over
                // the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Null means there is no element or no value, which keeps both apart from an empty field that
// yields "".
std::string ScriptReadElementValue(std::string_view id) {
    return "(function(){var e=" + ElementExpr(id) +
           ";if(!e||e.value===undefined||e.value===null)return null;return String(e.value);})()";
}

// Assigning value from script fires no input or change event, so the page's handlers for those
// don't run.
std::string ScriptWriteElementValue(std::string_view id, std::string_view value) {
    return "(function(){var e=" + ElementExpr(id) +
           ";if(!e)return false;e.value=" + JsQuote(value) + ";return true;})()";
}

std::string ScriptReadElementInnerHtml(std::string_view id) {
    return "(function(){var e=" + ElementExpr(id) + ";return e?String(e.innerHTML):null;})()";
}

// Script elements inserted through innerHTML are not executed by the browser.
std::string ScriptWriteElementInnerHtml(std::string_view id, std::string_view html) {
    return "(function(){var e=" + ElementExpr(id) +
           ";if(!e)return false;e.innerHTML=" + JsQuote(html) + ";return true;})()";
}

std::string ScriptRemoveElement(std::string_view id) {
    return "(function(){var e=" + ElementExpr(id) +
           ";if(!e)return false;e.remove();return true;})()";
}

// The body can still be absent while a document loads; the expression then yields false and
// changes nothing.
std::string ScriptWriteBodyInnerHtml(std::string_view html) {
    return "(function(){if(!document.body)return false;document.body.innerHTML=" + JsQuote(html) +
           ";return true;})()";
}

std::string ScriptWriteBodyZoom(std::string_view zoom) {
    return "(function(){if(!document.body)return false;document.body.style.zoom=" + JsQuote(zoom) +
           ";return true;})()";
}

// Reads the inline style only: "" means no zoom is set there, null that there is no body.
std::string ScriptReadBodyZoom() {
    return "(function(){return document.body?String(document.body.style.zoom):null;})()";
}

} // namespace ovx
