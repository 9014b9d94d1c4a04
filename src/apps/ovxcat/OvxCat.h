#pragma once
// ovxcat: a command-line peer of the reliable transport.
#include <string>
#include <vector>

namespace ovx::cat {

struct TOptions {
    std::string Command; // listen, send, relay
    std::string Bind = "0.0.0.0";
    int Port = 0;
    std::string OutDir;
    std::string Trust, RecvDir; // file conversation (FileCommands.h)
    bool Relay = false;
    bool Json = false;
    std::string To, Via;
    bool HasText = false;
    std::string Text, File;
    bool HasTaskId = false;
    uint32_t TaskId = 0;
    uint32_t StartPos = 0;
    uint32_t TimeoutMs = 20000;
    bool FixedTiming = false; // --timing fixed: the classic 3 s retransmission timing
};

// Parses argv; false with a message in error for bad usage.
bool ParseOptions(const std::vector<std::string>& args, TOptions& o, std::string& error);
const char* UsageText();
int RunListen(const TOptions& o);
int RunSend(const TOptions& o);

} // namespace ovx::cat
