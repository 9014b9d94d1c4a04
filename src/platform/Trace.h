#pragma once
// Diagnostic trace: every subsystem reports through WriteLog; the sink decides where lines go.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

// Joins Module, ":" and Text and hands the line to the current sink. Thread-safe.
void WriteLog(std::string_view Module, std::string_view Text);

using TTraceSink = std::function<void(const std::string& line)>;

// Replaces the process-wide sink; returns the previous one. The default sink writes to stderr
// when ORBIVEX_TRACE is set and drops lines otherwise.
TTraceSink SetTraceSink(TTraceSink sink);

// Collects every line written while it lives (tests use it to check trace lines).
class TTraceCapture {
public:
    TTraceCapture();
    ~TTraceCapture();
    TTraceCapture(const TTraceCapture&) = delete;
    TTraceCapture& operator=(const TTraceCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(std::string_view line) const;
    bool ContainsSubstring(std::string_view part) const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
    TTraceSink FPrevious;
};

} // namespace ovx
