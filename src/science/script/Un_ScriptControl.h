#pragma once
// The host script engine: current JavaScript on Qt's engine, which lives on a thread of its
// own, so loading a large library need not hold up the window. A script that runs longer
// than Timeout milliseconds, or grows the process too much, is interrupted by a watchdog; the
// engine and the code added so far stay. Calls are served in the order they are made.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

class TScriptControl {
public:
    TScriptControl();
    ~TScriptControl();
    TScriptControl(const TScriptControl&) = delete;
    TScriptControl& operator=(const TScriptControl&) = delete;

    // "JScript" or "JScript.Encode" (letter case ignored); the latter decodes encoded blocks
    // before the code runs.
    void SetLanguage(std::string_view Language) { FLanguage = Language; }
    const std::string& Language() const { return FLanguage; }
    void SetTimeout(int Milliseconds) { FTimeout = Milliseconds; }
    int Timeout() const { return FTimeout; }

    // Each throws EScriptError with the engine's message when the script fails, when the
    // encoded text is damaged, or when the script runs longer than Timeout.
    void AddCode(std::string_view Code);
    // Queues the code and returns at once; later calls wait for it. OnError, when given, gets
    // the engine's message on the engine's thread.
    void AddCodeInBackground(std::string_view Code,
                             std::function<void(const std::string&)> OnError = nullptr);
    std::string Eval(std::string_view Expression);
    // Calls the function at a dotted path ("LXLatexEngine.xmlRender") with text arguments,
    // which are passed as values and never pass through the parser.
    std::string Run(std::string_view ProcedureName, const std::vector<std::string>& Args);
    // Queues a call like Run and returns at once; done gets the text (ok) or the engine's
    // message (not ok) on the engine's thread. timeoutMs limits this call alone.
    void RunInBackground(std::string_view ProcedureName, const std::vector<std::string>& Args,
                         int timeoutMs, std::function<void(bool ok, const std::string&)> done);
    // Drops all code: the next call starts with a fresh engine.
    void Reset();

private:
    class TEngine;
    class TThread;
    TThread& Thread();
    std::string Prepared(std::string_view Code) const;

    std::string FLanguage = "JScript";
    int FTimeout = 10000;
    std::unique_ptr<TThread> FThread;
};

} // namespace ovx
