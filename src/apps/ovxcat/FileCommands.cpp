/*
 * Sends one file, or receives offered files until a stop signal, over a TSuperUDP whose handlers
 * report what happens while the command function waits. When sending, the handlers print each
 * event and turn the outcome into an exit status, and the command sleeps on a condition variable
 * until a status is set. When receiving, the handlers print on their own and the command waits
 * only for the signal. Both paths set their handlers before switching the component on, and switch
 * it off before leaving, because the handlers refer to the function's locals. Some outcomes arrive
 * only as log messages, recognised by their exact text.
 */
#include "apps/ovxcat/FileCommands.h"

#include "apps/ovxcat/CatOutput.h"

#include "filetransfer/Un_SuperUDP.h"
#include "platform/MainLoop.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace ovx::cat {

namespace {

// Accepts plain decimal digits only, so signs, spaces and an empty text fail. The limit of ten
// characters keeps std::stoull from overflowing or throwing: the largest input, 9999999999, fits
// in 64 bits. 4294967296 passes the digit check but fails against a max of 0xFFFFFFFF; out has
// been written by then, so callers must go by the return value.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoull(text);
    return out <= max;
}

// HasFileId tells a given id of 0 from no id at all, since the id is required and 0 is a valid
// value for it.
struct TOfferOptions {
    std::string To, File, Bind = "0.0.0.0";
    int Port = 0;
    bool HasFileId = false, Json = false;
    uint32_t FileId = 0, Kind = 0, FromId = 0, ToId = 0, StartPos = 0, TeamId = 0;
    uint32_t TimeoutMs = 20000;
};

// Starts at 1 because args[0] is the command. Apart from --json, an argument takes the next one as
// its value whatever it looks like, so "--to --json" makes "--json" the address. The missing-value
// check runs before the name is known, so an unknown option in last place is reported as needing a
// value. A repeated option keeps its last value.
bool ParseOfferOptions(const std::vector<std::string>& args, TOfferOptions& o, std::string& error) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            o.Json = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        uint64_t n = 0;
        if (a == "--to") {
            o.To = v;
        } else if (a == "--file") {
            o.File = v;
        } else if (a == "--bind") {
            o.Bind = v;
        } else if (a == "--port" || a == "--file-id" || a == "--kind" || a == "--from-id" ||
                   a == "--to-id" || a == "--start-pos" || a == "--team-id" || a == "--timeout") {
            // The limit follows the field each number goes into, so the casts below lose nothing:
            // 65536 is refused for --port and 256 for --kind.
            const uint64_t max = a == "--port" ? 65535 : a == "--kind" ? 255 : 0xFFFFFFFFull;
            if (!ParseNumber(v, max, n)) {
                error = "bad number for " + a + ": " + v;
                return false;
            }
            if (a == "--port") o.Port = int(n);
            if (a == "--file-id") o.FileId = uint32_t(n), o.HasFileId = true;
            if (a == "--kind") o.Kind = uint32_t(n);
            if (a == "--from-id") o.FromId = uint32_t(n);
            if (a == "--to-id") o.ToId = uint32_t(n);
            if (a == "--start-pos") o.StartPos = uint32_t(n);
            if (a == "--team-id") o.TeamId = uint32_t(n);
            if (a == "--timeout") o.TimeoutMs = uint32_t(n);
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    if (o.To.empty() || o.File.empty() || !o.HasFileId) {
        error = "offer needs --to, --file and --file-id";
        return false;
    }
    return true;
}

} // namespace

// The folders listed for the kinds have to agree with the paths RunFileListen hands to the
// component.
const char* FileUsageText() {
    return "  ovxcat offer --to IP:PORT --file F --file-id N [--kind K] [--from-id N] [--to-id N]\n"
           "              [--team-id N] [--start-pos N] [--port P] [--bind IP] [--timeout MS]\n"
           "              [--json]\n"
           "      Offers the file through the file conversation and streams it once the peer\n"
           "      accepts. Exit status 0 only when the file was delivered.\n"
           "  ovxcat listen --port P --trust IP:PORT --recv-dir DIR [--bind IP] [--json]\n"
           "      Accepts file offers from the trusted peer only and stores them by kind: into\n"
           "      DIR, or DIR/offline/TO/FROM, DIR/chat/TO/FROM, DIR/teamchat/TEAM,\n"
           "      DIR/team/TEAM, DIR/face, DIR/ad, DIR/upkeeper for kinds 3, 4, 5, 6, 7, 10, 11.\n"
           "      Prints each completed file with its path (event \"file\").\n";
}

// Checks the arguments before any socket is opened, then offers the file and waits in two steps:
// first for an answer, then for the outcome. Two mutexes serve different ends: offering orders the
// printed lines, while m guards result and accepted. They are never held together, so their order
// cannot deadlock.
int RunOfferCommand(const std::vector<std::string>& args) {
    TOfferOptions o;
    std::string error, toIp;
    uint16_t toPort = 0;
    if (!ParseOfferOptions(args, o, error)) {
        std::fprintf(stderr, "ovxcat: %s\n", error.c_str());
        return 2;
    }
    if (!SplitAddr(o.To, toIp, toPort)) {
        std::fprintf(stderr, "ovxcat: bad --to address '%s'\n", o.To.c_str());
        return 2;
    }
    std::error_code ec;
    // Turns away folders and missing files early. The error_code overload keeps a failed lookup
    // from throwing. A file that cannot be opened later is still caught, by the log handler or by
    // OfferFile.
    if (!std::filesystem::is_regular_file(o.File, ec)) {
        std::fprintf(stderr, "ovxcat: cannot read '%s'\n", o.File.c_str());
        return 2;
    }
    TThreadMainLoop loop;
    TSuperUDP udp(&loop);
    udp.SetBindIP(o.Bind);
    udp.SetPort(uint16_t(o.Port));
    udp.SuperP2P()->SetTimeout(o.TimeoutMs);

    std::mutex m;
    std::condition_variable cv;
    int result = -1;
    bool accepted = false;
    // The answer can come before OfferFile has returned; events wait until "offered" is out,
    // so they are printed in the order they happened.
    std::mutex offering;
    // Shown from the start: an offer waits for the peer before any byte moves.
    TProgress progress("sending", std::chrono::milliseconds(0));
    // Ends the command with status r, called from handlers and from the wait for an answer below.
    // The bar's line is closed before the event is printed, and the line is printed before result
    // is set, so the command cannot return ahead of it. The first status wins: a timeout after a
    // delivery leaves 0 in place.
    auto finish = [&](int r, const nlohmann::json& j, const std::string& plain) {
        progress.Done();
        {
            std::lock_guard order(offering);
            Emit(o.Json, j, plain);
        }
        std::lock_guard g(m);
        if (result < 0) result = r;
        cv.notify_all();
    };
    udp.OnSendFileBegin = [&](uint32_t, uint32_t id, TSendFileType, uint32_t, uint32_t,
                              const std::string&, uint32_t startPos) {
        {
            std::lock_guard order(offering);
            Emit(o.Json, {{"event", "accepted"}, {"file_id", id}, {"start_pos", startPos}},
                 "accepted by " + o.To + ", sending from byte " + std::to_string(startPos));
        }
        std::lock_guard g(m);
        accepted = true;
        cv.notify_all();
    };
    udp.OnSendProcess = [&](uint32_t, uint32_t, float f, uint32_t, uint32_t, int64_t bytes) {
        progress.Update(f, bytes);
    };
    udp.OnSendFileFinish = [&](uint32_t, uint32_t id, const std::string&, uint16_t, uint32_t ms) {
        finish(0, {{"event", "delivered"}, {"file_id", id}, {"to", o.To}, {"ms", ms}},
               "delivered to " + o.To + " in " + std::to_string(ms) + " ms");
    };
    udp.OnSendFileTimeOut = [&](uint32_t id) {
        finish(1, {{"event", "send_timeout"}, {"file_id", id}, {"to", o.To}},
               "timed out sending to " + o.To);
    };
    udp.OnSendBreak = [&](uint32_t, uint32_t, const std::string&, uint16_t) {
        finish(3, {{"event", "send_break"}, {"to", o.To}}, "receiver refused the file");
    };
    // These two outcomes have no handler of their own here, so the module text is compared whole,
    // trailing space included. If the component's wording changes, the comparison stops matching
    // and the command has to wait for another outcome.
    udp.OnOutLog = [&](const std::string& module, const std::string&) {
        if (module == "错误：接收端返回了 ERROR ")
            finish(3, {{"event", "refused"}, {"to", o.To}},
                   "the receiver already has a pending transfer with this file id");
        else if (module == "发送方打开文件失败 ")
            finish(2, {{"event", "open_failed"}, {"file", o.File}}, "cannot open " + o.File);
    };
    udp.SetActive(true);
    if (!udp.Active()) {
        std::fprintf(stderr, "ovxcat: cannot bind %s:%d\n", o.Bind.c_str(), o.Port);
        return 1;
    }
    {
        std::unique_lock order(offering);
        if (!udp.OfferFile(toIp, toPort, o.File, o.FileId, TSendFileType(o.Kind), o.FromId, o.ToId,
                           o.StartPos, o.TeamId)) {
            // Released before the component is switched off, so that no handler stays blocked on
            // it during the shutdown.
            order.unlock();
            std::fprintf(stderr, "ovxcat: cannot offer '%s' (unreadable, 4 GiB or larger)\n",
                         o.File.c_str());
            udp.SetActive(false);
            return 2;
        }
        Emit(o.Json,
             {{"event", "offered"},
              {"file_id", o.FileId},
              {"to", o.To},
              {"from", Addr(o.Bind, udp.port())}},
             "offered " + o.File + " to " + o.To + " from port " + std::to_string(udp.port()));
    }
    std::unique_lock g(m);
    // The same --timeout that the transport got also limits the wait for an answer. A refusal ends
    // this wait too, because it sets result without accepted. Once the peer has accepted, the wait
    // below has no limit of its own and relies on a handler calling finish.
    if (!cv.wait_for(g, std::chrono::milliseconds(o.TimeoutMs),
                     [&] { return accepted || result >= 0; })) {
        // finish locks m itself, and a std::mutex must not be locked twice by one thread. If a
        // handler sets a status in this gap, finish keeps it.
        g.unlock();
        finish(1, {{"event", "no_answer"}, {"to", o.To}}, "no answer from " + o.To);
        g.lock();
    }
    cv.wait(g, [&] { return result >= 0; });
    const int r = result;
    g.unlock();
    // The handlers use m, cv and progress, which are declared after udp and so destroyed before
    // it. Switching off here happens while they still exist.
    udp.SetActive(false);
    return r;
}

// Signals are caught before the setup, so one that comes while folders or the socket are being
// prepared ends WaitForStop instead of the program. Without --trust, an empty IP and port 0 are
// passed on as the trusted peer.
int RunFileListen(const TOptions& o) {
    CatchStopSignals();
    std::string trustIp;
    uint16_t trustPort = 0;
    if (!o.Trust.empty() && !SplitAddr(o.Trust, trustIp, trustPort)) {
        std::fprintf(stderr, "ovxcat: bad --trust address '%s'\n", o.Trust.c_str());
        return 2;
    }
    TThreadMainLoop loop;
    TSuperUDP udp(&loop);
    udp.SetBindIP(o.Bind);
    udp.SetPort(uint16_t(o.Port));
    udp.SuperP2P()->SetRelay(o.Relay);
    if (o.FixedTiming) udp.SuperP2P()->SetSendTiming(TSendTiming::stFixed);
    udp.SetTrustedIP(trustIp);
    udp.SetTrustedPort(trustPort);
    if (!o.RecvDir.empty()) {
        std::error_code ec;
        // The closing slash matters because the subfolder names are appended as plain text: "recv"
        // under /tmp becomes "/tmp/recv/", and the chat folder "/tmp/recv/chat/". Only the top
        // folder is created here.
        const std::string dir =
            std::filesystem::absolute(o.RecvDir, ec).lexically_normal().string() + "/";
        if (!ec) std::filesystem::create_directories(dir, ec);
        // An error from the steps above ends the test early, so is_directory does not overwrite
        // its message.
        if (ec || !std::filesystem::is_directory(dir, ec)) {
            std::fprintf(stderr, "ovxcat: cannot use --recv-dir '%s': %s\n", o.RecvDir.c_str(),
                         ec ? ec.message().c_str() : "not a folder");
            return 2;
        }
        udp.SetRecvFilePath(dir);
        udp.SetOfflineFilePath(dir + "offline/");
        udp.SetChatTempFilePath(dir + "chat/");
        udp.SetTeamChatFilePath(dir + "teamchat/");
        udp.SetTeamFilePath(dir + "team/");
        udp.SetCustomFacePath(dir + "face/");
        udp.SetADFilePath(dir + "ad/");
        udp.SetUpkeeperPath(dir + "upkeeper/");
    }
    udp.OnRecvFileSuccess = [&](const std::string& ip, uint16_t port, uint32_t id,
                                TSendFileType kind, uint32_t fromId, uint32_t toId,
                                const std::string& path) {
        std::error_code ec;
        // A file whose size cannot be read is still reported, with size 0.
        const auto size = std::filesystem::file_size(path, ec);
        Emit(o.Json,
             {{"event", "file"},
              {"from", Addr(ip, port)},
              {"file_id", id},
              {"kind", int(kind)},
              {"from_id", fromId},
              {"to_id", toId},
              {"size", ec ? 0 : size},
              {"path", path}},
             "file from " + Addr(ip, port) + ": " + std::to_string(ec ? 0 : size) +
                 " bytes saved to " + path);
    };
    udp.OnRecvFileTimeOut = [&](uint32_t id) {
        Emit(o.Json, {{"event", "file_timeout"}, {"file_id", id}},
             "file " + std::to_string(id) + " did not arrive whole");
    };
    udp.OnProcessStream = [&](TSuperUDP*, const TIpKey& from, const void*, int size) {
        const std::string f = Addr(IpToStr(from.Ip), from.Port);
        Emit(o.Json, {{"event", "stream"}, {"from", f}, {"size", size}},
             "stream from " + f + ": " + std::to_string(size) + " bytes");
    };
    // Offers turned down are known only from the log, so the module text must match exactly; other
    // log messages are dropped.
    udp.OnOutLog = [&](const std::string& module, const std::string& log) {
        if (module == "忽略不受信任方的文件邀请 ")
            Emit(o.Json, {{"event", "offer_ignored"}, {"from", log}},
                 "offer from untrusted " + log + " ignored");
        else if (module == "拒绝不安全的文件名：")
            Emit(o.Json, {{"event", "offer_refused"}, {"name", log}}, "offer refused: " + log);
    };
    udp.SetActive(true);
    if (!udp.Active()) {
        std::fprintf(stderr, "ovxcat: cannot bind %s:%d\n", o.Bind.c_str(), o.Port);
        return 1;
    }
    Emit(o.Json, {{"event", "listening"}, {"port", udp.port()}},
         "listening on port " + std::to_string(udp.port()));
    WaitForStop();
    udp.SetActive(false);
    return 0;
}

} // namespace ovx::cat
