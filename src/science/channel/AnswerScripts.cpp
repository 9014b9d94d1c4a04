#include "science/channel/AnswerScripts.h"

#include "containers/Un_ScriptLiteral.h"

namespace ovx {

std::string SanitizerScript(const std::string& source) {
    return "if(!(window.DOMPurify&&typeof DOMPurify.sanitize==='function')){\n" + source + "\n}";
}

std::string ShowAnswerScript(const std::string& html) {
    return "(function(h){var b=document.body||document.documentElement;"
           "if(window.DOMPurify&&typeof DOMPurify.sanitize==='function')"
           "b.innerHTML=DOMPurify.sanitize(h);"
           "else{b.textContent=h;b.style.whiteSpace='pre-wrap';}})(" +
           JsStringLiteral(html) + ");";
}

std::string ShowAnswerErrorScript(const std::string& message) {
    return "(function(m){var b=document.body||document.documentElement;b.textContent='';"
           "var d=document.createElement('div');d.className='ovx-answer-error';"
           "d.id='ovxAnswerError';d.textContent=m;b.appendChild(d);})(" +
           JsStringLiteral(message) + ");";
}

} // namespace ovx
