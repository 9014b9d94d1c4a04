#include "pageengine/engine/TextEncodings.h"

#include <cctype>

namespace ovx {

const std::vector<TEncodingChoice>& EncodingChoices() {
    static const std::vector<TEncodingChoice> kChoices{
        {"", "miEncAuto", "自动选择"},
        {"UTF-8", "miEncUtf8", "Unicode (UTF-8)"},
        {"GBK", "miEncGbk", "简体中文 (GBK)"},
        {"GB18030", "miEncGb18030", "简体中文 (GB18030)"},
        {"Big5", "miEncBig5", "繁体中文 (Big5)"},
        {"Shift_JIS", "miEncShiftJis", "日语 (Shift_JIS)"},
        {"windows-1252", "miEncWestern", "西欧 (windows-1252)"},
    };
    return kChoices;
}

namespace {

bool IsEncodingName(const std::string& encoding) {
    // Names come from the menu; anything else never reaches a script.
    if (encoding.empty()) return false;
    for (char c : encoding)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The engine's own names for an encoding differ in case and alias ("gbk", "GBK"), so the
// comparison goes through TextDecoder, which knows the aliases. `write(buffer)` decodes the
// bytes as wanted and writes them into the document.
const char kDecodeAndWrite[] = R"JS(
  var canon = function(n){ try { return new TextDecoder(n).encoding; } catch (e) { return ''; } };
  if (!canon(wanted) || canon(document.characterSet) === canon(wanted)) return 'same';
  var write = function(buffer){
    var text = new TextDecoder(wanted).decode(buffer);
    document.open();
    document.write(text);
    document.close();
  };
)JS";

QString Quoted(const std::string& encoding) {
    return QLatin1Char('\'') + QString::fromStdString(encoding) + QLatin1Char('\'');
}

} // namespace

QString ForceEncodingScript(const std::string& encoding) {
    if (!IsEncodingName(encoding)) return {};
    // The request goes out from the page itself, so cookies and the cache work as for the
    // page; XMLHttpRequest rather than fetch because it also reads file: pages.
    return QStringLiteral("(function(wanted){%1"
                          "  var xhr = new XMLHttpRequest();"
                          "  xhr.open('GET', document.location.href, true);"
                          "  xhr.responseType = 'arraybuffer';"
                          "  xhr.onload = function(){ if (xhr.response) write(xhr.response); };"
                          "  xhr.send();"
                          "  return 'rewrite';"
                          "})(%2)")
        .arg(QString::fromLatin1(kDecodeAndWrite), Quoted(encoding));
}

QString ForceEncodingScript(const std::string& encoding, const QByteArray& bytes) {
    if (!IsEncodingName(encoding)) return {};
    return QStringLiteral("(function(wanted, encoded){%1"
                          "  var raw = atob(encoded), buffer = new Uint8Array(raw.length);"
                          "  for (var i = 0; i < raw.length; ++i) buffer[i] = raw.charCodeAt(i);"
                          "  write(buffer);"
                          "  return 'rewrite';"
                          "})(%2, '%3')")
        .arg(QString::fromLatin1(kDecodeAndWrite), Quoted(encoding),
             QString::fromLatin1(bytes.toBase64()));
}

} // namespace ovx
