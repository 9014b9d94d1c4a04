/*
 * Turns the engine's callbacks into stored results that a test can wait on. MakeEngine attaches a
 * TRecorder to a new engine, each callback then goes through Note, which changes a field under
 * Lock and wakes the waiters, and WaitEnd returns once an outcome is there. The caller still has
 * to start the engine.
 */
#pragma once
// Collects what the engine reports, for tests that wait on it.
#include "updater/Un_Upkeeper.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovx::test {

// The fields are not reset between runs, so a test that reuses a recorder must clear old results,
// or WaitEnd returns at once.
struct TRecorder {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::pair<int, int>> Progress; // file count, index
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
    bool Finished = false;
    bool NoUpdate = false;

    void Attach(TAutoUpgrader& engine) {
        // The callbacks keep a pointer to this recorder, so it must stay in place and outlive the
        // engine.
        engine.OnProgress = [this](int count, int index, const std::string&, int64_t, uint32_t,
                                   const std::string&) {
            Note([&] { Progress.emplace_back(count, index); });
        };
        engine.OnMsg = [this](const std::string& msg, int) {
            Note([&] { Messages.push_back(msg); });
        };
        engine.OnError = [this](const std::string& msg) { Note([&] { Errors.push_back(msg); }); };
        engine.OnUpdateFinished = [this](bool) { Note([&] { Finished = true; }); };
        engine.OnNoUpdate = [this](bool) { Note([&] { NoUpdate = true; }); };
    }
    template <class F> void Note(F f) {
        std::lock_guard<std::mutex> lock(Lock);
        // Lock is held here and is not recursive, so f must not call HasMessage or WaitEnd.
        f();
        Changed.notify_all();
    }
    bool WaitEnd(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(Lock);
        // Success, no update and an error all end the wait; the caller checks which one it was.
        return Changed.wait_for(lock, timeout,
                                [&] { return Finished || NoUpdate || !Errors.empty(); });
    }
    bool HasMessage(const std::string& part) {
        std::lock_guard<std::mutex> lock(Lock);
        for (const auto& m : Messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// An engine for the installation in `app`, reporting to `events`, aimed at the local server.
inline std::unique_ptr<TAutoUpgrader> MakeEngine(const std::string& app, uint16_t port,
                                                 int installed, TRecorder& events) {
    auto engine = std::make_unique<TAutoUpgrader>(nullptr, app);
    // Attached before the engine can start, so no early event is missed.
    events.Attach(*engine);
    engine->SetServerIP("127.0.0.1");
    engine->SetServerPort(port);
    engine->SetAppName("Orbivex");
    engine->SetVersionAsNumber(installed);
    return engine;
}

} // namespace ovx::test
