/*
 * Keeps one process-wide sink behind one mutex: WriteLog calls it and SetTraceSink swaps it under
 * that lock. The sink is made on first use, when the environment variable is read. TTraceCapture
 * installs itself as the sink and puts the previous one back when destroyed, so nested captures
 * must end in reverse order.
 */
#include "platform/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ovx {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

TTraceSink DefaultSink() {
    if (std::getenv("ORBIVEX_TRACE") == nullptr) return {};
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

TTraceSink& CurrentSink() {
    static TTraceSink sink = DefaultSink();
    return sink;
}

} // namespace

void WriteLog(std::string_view Module, std::string_view Text) {
    std::lock_guard guard(SinkLock());
    TTraceSink& sink = CurrentSink();
    if (!sink) return;
    std::string line;
    line.reserve(Module.size() + 1 + Text.size());
    line.append(Module).append(":").append(Text);
    // The sink runs with the lock held, and the lock is not recursive, so a sink must not call
    // WriteLog or SetTraceSink.
    sink(line);
}

TTraceSink SetTraceSink(TTraceSink sink) {
    std::lock_guard guard(SinkLock());
    TTraceSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

TTraceCapture::TTraceCapture() {
    FPrevious = SetTraceSink([this](const std::string& line) {
        std::lock_guard guard(FLock);
        FLines.push_back(line);
    });
}

TTraceCapture::~TTraceCapture() {
    // Once this returns, no thread can still be inside the lambda that uses this object.
    SetTraceSink(std::move(FPrevious));
}

std::vector<std::string> TTraceCapture::Lines() const {
    std::lock_guard guard(FLock);
    return FLines;
}

bool TTraceCapture::Contains(std::string_view line) const {
    std::lock_guard guard(FLock);
    return std::find(FLines.begin(), FLines.end(), line) != FLines.end();
}

bool TTraceCapture::ContainsSubstring(std::string_view part) const {
    std::lock_guard guard(FLock);
    return std::any_of(FLines.begin(), FLines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

void TTraceCapture::Clear() {
    std::lock_guard guard(FLock);
    FLines.clear();
}

} // namespace ovx
