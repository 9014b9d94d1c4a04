#pragma once
// The host script engine: scripts run in a forked helper process holding a Duktape heap, so a
// script that never ends is stopped after Timeout milliseconds without hanging the caller.
// After a stop the helper is started again on the next call and the code added so far is run
// again in it.
#include "science/DuktapeEngine.h"

#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ovx {

class TScriptControl {
public:
    TScriptControl() = default;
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
    std::string Eval(std::string_view Expression);
    std::string Run(std::string_view ProcedureName, const std::vector<std::string>& Args);
    // Drops all code and stops the helper.
    void Reset();

private:
    TScriptResult Request(char op, const std::string& payload);
    TScriptResult Exchange(char op, const std::string& payload);
    bool StartHelper();
    void StopHelper();

    std::mutex FLock;
    std::string FLanguage = "JScript";
    int FTimeout = 10000;
    std::vector<std::string> FCode; // run again after a restart
    pid_t FChild = -1;
    int FSocket = -1;
};

} // namespace ovx
