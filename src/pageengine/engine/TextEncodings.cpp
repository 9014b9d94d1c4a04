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

QString ForceEncodingScript(const std::string& encoding) {
    // Names come from the menu; anything else never reaches a script.
    for (char c : encoding)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return {};
    // The request goes out from the page itself, so cookies and the cache work as for the
    // page; XMLHttpRequest rather than fetch because it also reads file: pages. The engine's
    // own names for an encoding differ in case and alias ("gbk", "GBK"), so the comparison
    // goes through TextDecoder, which knows the aliases.
    return QStringLiteral(R"JS((function(wanted){
  var canon = function(n){ try { return new TextDecoder(n).encoding; } catch (e) { return ''; } };
  if (!canon(wanted) || canon(document.characterSet) === canon(wanted)) return 'same';
  var xhr = new XMLHttpRequest();
  xhr.open('GET', document.location.href, true);
  xhr.responseType = 'arraybuffer';
  xhr.onload = function(){
    if (!xhr.response) return;
    var text = new TextDecoder(wanted).decode(xhr.response);
    document.open();
    document.write(text);
    document.close();
  };
  xhr.send();
  return 'rewrite';
})(%1))JS")
        .arg(QLatin1Char('\'') + QString::fromStdString(encoding) + QLatin1Char('\''));
}

} // namespace ovx
