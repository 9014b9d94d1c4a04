/*
 * Runs scripts in a forked child reached over a socket pair, so that a script can be given up by
 * killing its process. AddCode, Eval and Run hold FLock while Request sends one frame and waits
 * for its answer, which keeps requests and replies paired. Request starts a child when FSocket is
 * negative and first replays FCode into it. Exchange stops the child on a timeout or a broken
 * connection, so the next call begins with a fresh one.
 */
#include "science/Un_ScriptControl.h"

#include "platform/CodePage.h"
#include "platform/TickCount.h"
#include "science/ScriptError.h"
#include "science/Un_ContainerBytes.h"
#include "science/Un_ScriptEncoder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovx {
namespace {

constexpr char kOpAdd = 'A';
constexpr char kOpEval = 'E';
constexpr char kOpRun = 'R';

// Low byte first, as ReadUInt32Le expects: 258 becomes 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char(uint8_t(v >> (8 * i)));
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a helper that has died would raise SIGPIPE and end this
        // process; with it, send fails and the caller sees false.
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Reads exactly size bytes; a negative timeout waits for ever. Returns 0 on success,
// 1 on timeout, -1 when the peer closed or failed.
int ReceiveAll(int fd, std::string& out, size_t size, int timeoutMs, uint32_t startTick) {
    out.resize(size);
    size_t got = 0;
    while (got < size) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms. The caller passes one startTick for header and body, so the timeout
            // covers the whole reply.
            const uint32_t elapsed = GetTickCount() - startTick;
            if (elapsed >= uint32_t(timeoutMs)) return 1;
            wait = int(uint32_t(timeoutMs) - elapsed);
        }
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, wait);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        if (rc == 0) return 1;
        const ssize_t n = recv(fd, out.data() + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        got += size_t(n);
    }
    return 0;
}

// The length counts the op byte as well: op 'E' with payload "1+1" is sent as 4, then "E1+1".
// Replies use the same layout with '1' or '0' as the op.
std::string Frame(char op, std::string_view payload) {
    std::string frame;
    PutU32(frame, uint32_t(payload.size() + 1));
    frame += op;
    frame += payload;
    return frame;
}

[[noreturn]] void HelperMain(int fd, pid_t parent) {
    // The helper must not outlive the program, nor wait on locks other threads held at fork.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // process id reveals that case.
    if (getppid() != parent) _exit(0);
    TDuktapeEngine engine;
    std::string header, body;
    while (ReceiveAll(fd, header, 4, -1, 0) == 0) {
        const uint32_t size = ReadUInt32Le(header, 0);
        // A frame of size 0 has no op byte, so body[0] below would not exist.
        if (size == 0 || ReceiveAll(fd, body, size, -1, 0) != 0) break;
        const std::string_view payload = std::string_view(body).substr(1);
        TScriptResult result;
        switch (body[0]) {
        case kOpAdd:
            result = engine.AddCode(payload);
            break;
        case kOpEval:
            result = engine.Eval(payload);
            break;
        case kOpRun: {
            std::vector<std::string> parts;
            for (size_t at = 0; at + 4 <= payload.size();) {
                const uint32_t n = ReadUInt32Le(payload, at);
                // The loop condition guarantees at + 4 <= size, so this subtraction cannot wrap,
                // whereas at + 4 + n might on a damaged length.
                if (n > payload.size() - at - 4) break;
                parts.emplace_back(payload.substr(at + 4, n));
                at += 4 + n;
            }
            if (parts.empty()) {
                result = {false, "no procedure name"};
                break;
            }
            const std::string path = parts.front();
            parts.erase(parts.begin());
            result = engine.Run(path, parts);
            break;
        }
        default:
            result = {false, "unknown request"};
            break;
        }
        if (!SendAll(fd, Frame(result.Ok ? '1' : '0', result.Text))) break;
    }
    // _exit skips the exit handlers and unflushed stdio buffers inherited from the parent.
    _exit(0);
}

} // namespace

TScriptControl::~TScriptControl() {
    StopHelper();
}

bool TScriptControl::StartHelper() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        // The child must drop its copy of the parent's end; otherwise it would never see the
        // connection close when the parent closes that end.
        close(fds[0]);
        HelperMain(fds[1], parent);
    }
    close(fds[1]);
    FChild = child;
    FSocket = fds[0];
    return true;
}

void TScriptControl::StopHelper() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
    if (FChild > 0) {
        kill(FChild, SIGKILL);
        // Collects the killed child, which would otherwise remain as a zombie.
        while (waitpid(FChild, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    FChild = -1;
}

TScriptResult TScriptControl::Exchange(char op, const std::string& payload) {
    const uint32_t start = GetTickCount();
    std::string header, body;
    int rc = SendAll(FSocket, Frame(op, payload)) ? 0 : -1;
    if (rc == 0) rc = ReceiveAll(FSocket, header, 4, FTimeout, start);
    if (rc == 0) rc = ReceiveAll(FSocket, body, ReadUInt32Le(header, 0), FTimeout, start);
    // The first byte is the status, so an empty body is handled like a stopped helper.
    if (rc == 0 && !body.empty()) return {body[0] == '1', body.substr(1)};
    StopHelper();
    if (rc == 1) return {false, "script did not finish within " + std::to_string(FTimeout) + " ms"};
    return {false, "script engine stopped unexpectedly (out of memory or a fatal error)"};
}

TScriptResult TScriptControl::Request(char op, const std::string& payload) {
    if (FSocket < 0) {
        if (!StartHelper()) return {false, "script engine could not be started"};
        // A new helper has an empty heap. Each replayed piece gets the full timeout of its own,
        // because Exchange takes a new start tick.
        for (const std::string& code : FCode) {
            TScriptResult replay = Exchange(kOpAdd, code);
            if (!replay.Ok) return replay;
        }
    }
    return Exchange(op, payload);
}

void TScriptControl::AddCode(std::string_view Code) {
    std::lock_guard<std::mutex> guard(FLock);
    std::string code(Code);
    if (SameTextAscii(FLanguage, "JScript.Encode")) code = DecodeScript(code);
    const TScriptResult result = Request(kOpAdd, code);
    if (!result.Ok) throw EScriptError(result.Text);
    // Stored only after success, so failing code is not replayed, and stored decoded, so replay
    // does not depend on the language set later.
    FCode.push_back(std::move(code));
}

std::string TScriptControl::Eval(std::string_view Expression) {
    std::lock_guard<std::mutex> guard(FLock);
    const TScriptResult result = Request(kOpEval, std::string(Expression));
    if (!result.Ok) throw EScriptError(result.Text);
    return result.Text;
}

std::string TScriptControl::Run(std::string_view ProcedureName,
                                const std::vector<std::string>& Args) {
    std::lock_guard<std::mutex> guard(FLock);
    std::string payload;
    // Each part carries its length, so it may hold any bytes. Run("f", {"ab"}) sends 1, "f", 2,
    // "ab", which is 11 bytes.
    PutU32(payload, uint32_t(ProcedureName.size()));
    payload += ProcedureName;
    for (const std::string& arg : Args) {
        PutU32(payload, uint32_t(arg.size()));
        payload += arg;
    }
    const TScriptResult result = Request(kOpRun, payload);
    if (!result.Ok) throw EScriptError(result.Text);
    return result.Text;
}

void TScriptControl::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    StopHelper();
    FCode.clear();
}

} // namespace ovx
