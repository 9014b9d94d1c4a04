#pragma once
// One Duktape heap with a memory budget. Never throws: script errors come back as results
// carrying the engine's message, so it can run in a forked helper without unwinding.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct duk_hthread;

namespace ovx {

struct TScriptResult {
    bool Ok = false;
    std::string Text; // the value as text, or the engine's error message
};

class TDuktapeEngine {
public:
    explicit TDuktapeEngine(size_t memoryLimit = 64u * 1024u * 1024u);
    ~TDuktapeEngine();
    TDuktapeEngine(const TDuktapeEngine&) = delete;
    TDuktapeEngine& operator=(const TDuktapeEngine&) = delete;

    // Runs code as a program in the global scope.
    TScriptResult AddCode(std::string_view code);
    // Evaluates code and returns its value as text (undefined gives an empty text).
    TScriptResult Eval(std::string_view code);
    // Calls the function at a dotted path ("LXLatexEngine.xmlRender") with text arguments,
    // which never pass through the parser.
    TScriptResult Run(std::string_view path, const std::vector<std::string>& args);

    struct TBudget {
        size_t Limit = 0;
        size_t Used = 0;
    };

private:
    TBudget FBudget;
    duk_hthread* FContext = nullptr;
};

} // namespace ovx
