#include "science/script/Un_ScriptControl.h"

#include "containers/ScriptError.h"
#include "containers/Un_ScriptEncoder.h"
#include "platform/CodePage.h"

#include <QJSEngine>
#include <QJSValue>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace ovx {
namespace {

// Resident memory of the process, in bytes (0 when it cannot be read).
size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long total = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &total, &resident);
    std::fclose(f);
    return n == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The engine has no heap limit of its own; a call may grow the process by this much.
constexpr size_t kMemoryBudget = 256u * 1024u * 1024u;
constexpr auto kMemoryCheck = std::chrono::milliseconds(20);

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// One engine and the watchdog thread that interrupts it when a call overruns.
class TScriptControl::TEngine {
public:
    TEngine() : FWatchdog([this] { Watch(); }) {
        // Minified libraries make the engine's compiler warn about every hoisted variable.
        static const bool quiet = [] {
            QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.compiler=false"));
            return true;
        }();
        (void)quiet;
    }
    ~TEngine() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FWatchdog.join();
    }

    // Runs call with the engine armed for timeoutMs; turns engine errors and overruns into
    // EScriptError.
    template <class TCall> QJSValue Guarded(int timeoutMs, TCall call) {
        Arm(timeoutMs);
        QJSValue value = call(FJs);
        const TStop stop = Disarm();
        if (stop != TStop::None) FJs.setInterrupted(false);
        if (stop == TStop::Time)
            throw EScriptError("script did not finish within " + std::to_string(timeoutMs) + " ms");
        if (stop == TStop::Memory) {
            // Give the garbage back before the next call measures from here.
            FJs.collectGarbage();
            throw EScriptError("script used more memory than the engine allows");
        }
        if (value.isError()) throw EScriptError(value.toString().toStdString());
        return value;
    }

    QJSEngine& Js() { return FJs; }

private:
    enum class TStop { None, Time, Memory };

    void Arm(int timeoutMs) {
        std::lock_guard<std::mutex> guard(FLock);
        FArmed = true;
        FTimed = timeoutMs > 0;
        FStopped = TStop::None;
        FStartMemory = ResidentBytes();
        FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        FWake.notify_all();
    }

    TStop Disarm() {
        std::lock_guard<std::mutex> guard(FLock);
        FArmed = false;
        return FStopped;
    }

    void Interrupt(TStop why) {
        FArmed = false;
        FStopped = why;
        FJs.setInterrupted(true);
    }

    // Wakes every few milliseconds while a call runs: stops it at its deadline or when the
    // process has grown past the budget since the call began.
    void Watch() {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FStop) {
            if (!FArmed) {
                FWake.wait(lock);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (FTimed && now >= FDeadline) {
                Interrupt(TStop::Time);
                continue;
            }
            const size_t resident = ResidentBytes();
            if (FStartMemory != 0 && resident > FStartMemory + kMemoryBudget) {
                Interrupt(TStop::Memory);
                continue;
            }
            auto wake = now + kMemoryCheck;
            if (FTimed && FDeadline < wake) wake = FDeadline;
            FWake.wait_until(lock, wake);
        }
    }

    QJSEngine FJs;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    bool FArmed = false;
    bool FTimed = false;
    TStop FStopped = TStop::None;
    size_t FStartMemory = 0;
    std::chrono::steady_clock::time_point FDeadline;
    std::thread FWatchdog; // last: starts once the state above exists
};

// The thread the engine lives on: Qt's engine must be used from the thread that made it.
// Calls are served in the order they were made; a caller waits only for its own result.
class TScriptControl::TThread {
public:
    using TTask = std::function<void(TEngine&)>;

    TThread() : FThread([this] { Serve(); }) {}
    ~TThread() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    void Post(TTask task) {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FTasks.push_back(std::move(task));
        }
        FWake.notify_all();
    }

    // Runs call on the engine's thread and waits for its text; its exception comes back here.
    std::string Invoke(std::function<std::string(TEngine&)> call) {
        std::promise<std::string> result;
        std::future<std::string> answer = result.get_future();
        Post([&](TEngine& engine) {
            try {
                result.set_value(call(engine));
            } catch (...) {
                result.set_exception(std::current_exception());
            }
        });
        return answer.get();
    }

private:
    void Serve() {
        TEngine engine;
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || !FTasks.empty(); });
            if (FTasks.empty()) return; // stopping, and nothing left to serve
            TTask task = std::move(FTasks.front());
            FTasks.pop_front();
            lock.unlock();
            task(engine);
            lock.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TTask> FTasks;
    bool FStop = false;
    std::thread FThread; // last: starts once the state above exists
};

namespace {

std::string TextOf(const QJSValue& value) {
    if (value.isUndefined() || value.isNull()) return {};
    return value.toString().toStdString();
}

} // namespace

TScriptControl::TScriptControl() = default;
TScriptControl::~TScriptControl() = default;

TScriptControl::TThread& TScriptControl::Thread() {
    if (!FThread) FThread = std::make_unique<TThread>();
    return *FThread;
}

std::string TScriptControl::Prepared(std::string_view Code) const {
    if (SameTextAscii(FLanguage, "JScript.Encode")) return DecodeScript(Code);
    return std::string(Code);
}

void TScriptControl::AddCode(std::string_view Code) {
    const QString source = ToQString(Prepared(Code));
    const int timeout = FTimeout;
    Thread().Invoke([source, timeout](TEngine& engine) {
        engine.Guarded(timeout, [&](QJSEngine& js) { return js.evaluate(source); });
        return std::string();
    });
}

void TScriptControl::AddCodeInBackground(std::string_view Code,
                                         std::function<void(const std::string&)> OnError) {
    const QString source = ToQString(Prepared(Code));
    const int timeout = FTimeout;
    Thread().Post([source, timeout, OnError = std::move(OnError)](TEngine& engine) {
        try {
            engine.Guarded(timeout, [&](QJSEngine& js) { return js.evaluate(source); });
        } catch (const std::exception& e) {
            if (OnError) OnError(e.what());
        }
    });
}

std::string TScriptControl::Eval(std::string_view Expression) {
    const QString source = ToQString(Expression);
    const int timeout = FTimeout;
    return Thread().Invoke([source, timeout](TEngine& engine) {
        return TextOf(engine.Guarded(timeout, [&](QJSEngine& js) { return js.evaluate(source); }));
    });
}

namespace {

// Calls the function at a dotted path on the engine's thread.
template <class TEngineT>
std::string CallAt(TEngineT& engine, const std::string& name, const std::vector<std::string>& Args,
                   int timeout) {
    QJSValue owner = engine.Js().globalObject();
    QJSValue function = owner;
    for (const QString& part : QString::fromStdString(name).split(QLatin1Char('.'))) {
        if (!function.isObject()) break;
        owner = function;
        function = owner.property(part);
    }
    if (!function.isCallable()) throw EScriptError("TypeError: " + name + " is not a function");
    QJSValueList args;
    for (const std::string& arg : Args)
        args.append(QJSValue(ToQString(arg)));
    return TextOf(engine.Guarded(
        timeout, [&](QJSEngine&) { return function.callWithInstance(owner, args); }));
}

} // namespace

std::string TScriptControl::Run(std::string_view ProcedureName,
                                const std::vector<std::string>& Args) {
    const std::string name(ProcedureName);
    const int timeout = FTimeout;
    return Thread().Invoke(
        [name, Args, timeout](TEngine& engine) { return CallAt(engine, name, Args, timeout); });
}

void TScriptControl::RunInBackground(std::string_view ProcedureName,
                                     const std::vector<std::string>& Args, int timeoutMs,
                                     std::function<void(bool, const std::string&)> done) {
    const std::string name(ProcedureName);
    Thread().Post([name, Args, timeoutMs, done = std::move(done)](TEngine& engine) {
        std::string text;
        bool ok = true;
        try {
            text = CallAt(engine, name, Args, timeoutMs);
        } catch (const std::exception& e) {
            ok = false;
            text = e.what();
        }
        if (done) done(ok, text);
    });
}

void TScriptControl::Reset() {
    FThread.reset();
}

} // namespace ovx
