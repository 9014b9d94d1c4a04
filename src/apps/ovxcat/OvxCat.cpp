/*
 * Parses ovxcat's listen, send and relay commands and runs them on a TSuperP2P. Listening and
 * relaying share one function: it opens a place for each incoming message when it begins, and
 * prints the message when it has ended and its bytes are stored. Sending starts one message and
 * sleeps until a handler records how it ended, which becomes the exit status. Handlers take their
 * options and locks by reference from the running function, so the component is stopped before
 * that function returns. A listen that names a trusted peer or a receive folder is passed to
 * RunFileListen instead.
 */
#include "apps/ovxcat/OvxCat.h"

#include "apps/ovxcat/CatOutput.h"

#include "apps/ovxcat/FileCommands.h"
#include "apps/ovxcat/ReceiveFiles.h"

#include "platform/MainLoop.h"
#include "transport/Un_SuperP2P.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace ovx::cat {

// The --trust and --recv-dir options of listen are parsed below but described in FileUsageText.
const char* UsageText() {
    return "Usage:\n"
           "  ovxcat listen --port P [--bind IP] [--out DIR] [--relay] [--timeout MS] [--json]\n"
           "      Prints one line per received message: a text with its sender, or a stream\n"
           "      (saved under DIR when given) with its size and path. A message whose\n"
           "      packages stop for MS milliseconds (20000) is dropped.\n"
           "  ovxcat send --to IP:PORT [--via IP:PORT] (--text T | --file F [--task-id N]\n"
           "              [--start-pos N]) [--port P] [--bind IP] [--timeout MS] [--json]\n"
           "      Sends one message, directly or through the relay given by --via, and waits\n"
           "      for its end. Exit status 0 only when it was delivered.\n"
           "  ovxcat relay --port P [--bind IP] [--json]\n"
           "      Runs a component that only relays.\n"
           "With --json every event is one JSON object per line. --timing fixed (listen, send,\n"
           "relay) resends a package only 3 s after it last left, as peers without round-trip\n"
           "timing do; the default, round-trip, finds losses from the acknowledgements.\n";
}

// Fills o and returns false with a reason in error at the first problem. Rules that involve
// several options are checked after the loop, so the order of the options does not matter.
bool ParseOptions(const std::vector<std::string>& args, TOptions& o, std::string& error) {
    if (args.empty()) {
        error = "missing command";
        return false;
    }
    o.Command = args[0];
    if (o.Command != "listen" && o.Command != "send" && o.Command != "relay") {
        error = "unknown command '" + o.Command + "'";
        return false;
    }
    // std::stoull stops at the first character it cannot use, so comparing used with the length
    // refuses "80x". Texts without a number and values too large for it throw, which counts as a
    // bad number. "-1" wraps round to the largest 64-bit value and fails the range check.
    auto number = [&](const std::string& v, uint64_t max, uint64_t& out) {
        try {
            size_t used = 0;
            unsigned long long n = std::stoull(v, &used);
            if (used != v.size() || n > max) return false;
            out = n;
            return true;
        } catch (...) {
            return false;
        }
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop does not read it as an option. The reference a
        // stays bound to the option itself, which keeps the name right in later error texts.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        uint64_t n = 0;
        if (a == "--json")
            o.Json = true;
        else if (a == "--relay")
            o.Relay = true;
        else if (a == "--port" || a == "--task-id" || a == "--start-pos" || a == "--timeout") {
            if (!value(v)) return false;
            uint64_t max = a == "--port" ? 65535 : 0xFFFFFFFFull;
            if (!number(v, max, n)) {
                error = "bad number for " + a + ": " + v;
                return false;
            }
            if (a == "--port")
                o.Port = int(n);
            else if (a == "--task-id")
                o.HasTaskId = true, o.TaskId = uint32_t(n);
            else if (a == "--start-pos")
                o.StartPos = uint32_t(n);
            else
                o.TimeoutMs = uint32_t(n);
        } else if (a == "--bind") {
            if (!value(o.Bind)) return false;
        } else if (a == "--out") {
            if (!value(o.OutDir)) return false;
        } else if (a == "--trust") {
            if (!value(o.Trust)) return false;
        } else if (a == "--recv-dir") {
            if (!value(o.RecvDir)) return false;
        } else if (a == "--to") {
            if (!value(o.To)) return false;
        } else if (a == "--via") {
            if (!value(o.Via)) return false;
        } else if (a == "--text") {
            if (!value(o.Text)) return false;
            o.HasText = true;
        } else if (a == "--file") {
            if (!value(o.File)) return false;
        } else if (a == "--timing") {
            if (!value(v)) return false;
            if (v != "fixed" && v != "round-trip") {
                error = "--timing takes fixed or round-trip, not '" + v + "'";
                return false;
            }
            o.FixedTiming = v == "fixed";
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    if (o.Command == "relay") o.Relay = true;
    // Peers have to know where a listener or relay is, so port 0 is refused for them; send may
    // leave it at 0.
    if (o.Command != "send" && o.Port == 0) {
        error = "--port is required";
        return false;
    }
    if (o.Command == "send") {
        if (o.To.empty()) {
            error = "--to is required";
            return false;
        }
        // The two sides are equal when both or neither were given. HasText makes an empty --text
        // count as given, while an empty --file counts as missing.
        if (o.HasText == !o.File.empty()) {
            error = "give exactly one of --text and --file";
            return false;
        }
        // A start position of 0 is the same as none, so "--start-pos 0" passes even with --text.
        if ((o.HasTaskId || o.StartPos) && o.File.empty()) {
            error = "--task-id and --start-pos need --file";
            return false;
        }
    }
    return true;
}

// Serves both listen and relay; a relay gets no receive handlers and prints only its opening line.
// Returns 2 for an unusable folder, 1 when the port cannot be bound and 0 after a stop signal.
int RunListen(const TOptions& o) {
    // Comes before CatchStopSignals because RunFileListen calls that itself.
    if (!o.Trust.empty() || !o.RecvDir.empty()) return RunFileListen(o);
    CatchStopSignals();
    // Stays null without --out. It is declared before p2p, so it is destroyed after the component
    // whose handlers use it.
    std::unique_ptr<TReceiveFiles> files;
    if (!o.OutDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.OutDir, ec);
        if (ec || !std::filesystem::is_directory(o.OutDir, ec)) {
            std::fprintf(stderr, "ovxcat: cannot use --out '%s': %s\n", o.OutDir.c_str(),
                         ec ? ec.message().c_str() : "not a folder");
            return 2;
        }
        files = std::make_unique<TReceiveFiles>(o.OutDir, ReceiveFileBudget());
    }
    TThreadMainLoop loop;
    TSuperP2P p2p(&loop);
    p2p.SetBindIP(o.Bind);
    p2p.SetPort(uint16_t(o.Port));
    p2p.SetRelay(o.Relay);
    p2p.SetTimeout(o.TimeoutMs);
    if (o.FixedTiming) p2p.SetSendTiming(TSendTiming::stFixed);

    // The events are set before the component starts: a message may arrive at once.
    const bool relayOnly = o.Command == "relay";
    std::mutex progressLock;
    std::unique_ptr<TProgress> progress;
    if (!relayOnly) {
        p2p.OnRecvBegin = [&](TRequest* r) {
            // Nothing is stored for a text, nor for any message when --out is missing. A file
            // message still needs a stream to receive into, so it gets one in memory, starting at
            // 0; its filename stays empty, which later tells the finish handler that there is
            // nothing to save.
            if (r->RequestType() == TRequestType::rtText || o.OutDir.empty()) {
                if (r->RequestType() == TRequestType::rtFile) {
                    r->setStream(new TMemoryStream(), 0);
                    r->SetFreeStream(true);
                }
                return;
            }
            // Streams go straight to disk; a file stream resumes what its file already holds.
            // One that cannot be stored is refused, never acknowledged: its sender retries or
            // times out instead of hearing it was delivered.
            const bool file = r->RequestType() == TRequestType::rtFile;
            // A file message is opened by its id and full size, so that an earlier partial copy
            // can be continued from StartPos. A stream message gets a part file, which is renamed
            // on completion.
            TReceiveFiles::TOpened opened =
                file ? files->OpenTask(r->ClientID(), r->Header().CountDataSize)
                     : files->OpenPart(r->ClientID());
            if (!opened.Stream) {
                r->Refuse();
                return;
            }
            // The finish handler reads this path back and takes a non-empty one to mean that the
            // bytes went to disk.
            r->SetFilename(opened.Path);
            r->SetFileID(r->ClientID());
            r->setStream(opened.Stream.release(), opened.StartPos);
            r->SetFreeStream(true);
        };
        p2p.OnRecvProgress = [&](uint32_t, uint32_t, float f, uint32_t, uint32_t, int64_t bytes) {
            // One bar is shared by the messages being received, made at the first progress and
            // dropped whenever one of them finishes. The next progress makes a new bar, with its
            // delay starting over.
            std::lock_guard g(progressLock);
            if (!progress) progress = std::make_unique<TProgress>("receiving");
            progress->Update(f, bytes);
        };
        p2p.OnRecvFinished = [&](TRequest* r, TResponse*) {
            {
                // Destroying the bar ends its line, so the event below starts on a line of its
                // own.
                std::lock_guard g(progressLock);
                progress.reset();
            }
            std::string from = Addr(r->ip(), r->port());
            if (r->PackType() == CMD_RELAY)
                from = Addr(IpToStr(r->TargetAddIn().Ip), r->TargetAddIn().Port);
            if (r->RequestType() == TRequestType::rtText) {
                std::string text = r->getString();
                Emit(o.Json, {{"event", "text"}, {"from", from}, {"text", text}},
                     "text from " + from + ": " + text);
                return;
            }
            TStream* s = r->getStream();
            int64_t size = r->Header().CountDataSize;
            std::string path = r->Filename();
            if (!path.empty()) {
                // A delivery is printed only once its bytes are in the file under its name.
                std::string error;
                // A resumed file can be longer than the message: if 1000 bytes were on disk and
                // the message has 600, the file is cut to 600. Cut, flush and rename run in this
                // order, and each is skipped once an earlier one failed, so error names the first
                // cause.
                if (s->Size() > size && !s->SetSize(size)) error = "cannot cut to size";
                if (error.empty() && !s->Flush()) error = "cannot write";
                // Only streams are renamed, since a file message already has its lasting name. The
                // last five characters of the path are replaced, so it must end in a suffix of
                // that length: "7.part" would become "7.bin".
                if (error.empty() && r->RequestType() == TRequestType::rtStream) {
                    // Complete: give the stream its final name.
                    std::string final = path.substr(0, path.size() - 5) + ".bin";
                    std::error_code ec;
                    std::filesystem::rename(path, final, ec);
                    if (ec) {
                        error = ec.message();
                        files->Keep(s); // whole, only not renamed: left as it is
                    } else {
                        path = final;
                    }
                }
                if (!error.empty()) {
                    // Returning here keeps a failed save from also being printed as a file or
                    // stream event.
                    Emit(o.Json,
                         {{"event", "save_failed"},
                          {"from", from},
                          {"path", path},
                          {"error", error}},
                         "could not save " + path + " from " + from + ": " + error);
                    return;
                }
                files->Keep(s);
                // A file stream stays with the application once delivered: closed with it.
                r->SetFreeStream(true);
            }
            nlohmann::json j = {
                {"event", r->RequestType() == TRequestType::rtFile ? "file" : "stream"},
                {"from", from},
                {"size", size},
                {"guid", r->ClientID()}};
            if (!path.empty()) j["path"] = path;
            Emit(o.Json, j,
                 std::string(j["event"]) + " from " + from + ": " + std::to_string(size) +
                     " bytes" + (path.empty() ? "" : " saved to " + path));
        };
        p2p.OnRecvTimeout = [&](uint32_t guid, uint32_t, const std::string& ip, uint16_t port) {
            Emit(o.Json, {{"event", "recv_timeout"}, {"from", Addr(ip, port)}, {"guid", guid}},
                 "receive timed out from " + Addr(ip, port));
        };
        p2p.OnRecvBreak = [&](uint32_t guid, uint32_t, const std::string& ip, uint16_t port) {
            Emit(o.Json, {{"event", "recv_break"}, {"from", Addr(ip, port)}, {"guid", guid}},
                 "receive broken off by " + Addr(ip, port));
        };
    }
    // From here on handlers can run while this function is still printing its opening line, so
    // whatever they use has to be ready by now.
    p2p.Start();
    if (!p2p.Active()) {
        std::fprintf(stderr, "ovxcat: cannot bind %s:%d\n", o.Bind.c_str(), o.Port);
        return 1;
    }
    Emit(o.Json, {{"event", o.Command == "relay" ? "relaying" : "listening"}, {"port", p2p.port()}},
         std::string(o.Command == "relay" ? "relaying" : "listening") + " on port " +
             std::to_string(p2p.port()));
    WaitForStop();
    // The progress bar and its lock are declared after p2p and would be destroyed before it, so
    // the component is stopped while they still exist.
    p2p.Stop();
    return 0;
}

// Returns 0 when delivered, 1 on a timeout or when the port cannot be bound, 2 for bad input or a
// message that could not be sent, and 3 when the receiver broke off.
int RunSend(const TOptions& o) {
    std::string toIp, viaIp;
    uint16_t toPort = 0, viaPort = 0;
    if (!SplitAddr(o.To, toIp, toPort)) {
        std::fprintf(stderr, "ovxcat: bad --to address '%s'\n", o.To.c_str());
        return 2;
    }
    if (!o.Via.empty() && !SplitAddr(o.Via, viaIp, viaPort)) {
        std::fprintf(stderr, "ovxcat: bad --via address '%s'\n", o.Via.c_str());
        return 2;
    }
    // Opened before the component exists, so an unreadable file ends the command without touching
    // the network. SendStream takes over the ownership later.
    std::unique_ptr<TStream> stream;
    if (!o.File.empty()) {
        stream = TFileStream::Open(o.File, TFileStream::fmOpenRead);
        if (!stream) {
            std::fprintf(stderr, "ovxcat: cannot open '%s'\n", o.File.c_str());
            return 2;
        }
    }
    TThreadMainLoop loop;
    TSuperP2P p2p(&loop);
    p2p.SetBindIP(o.Bind);
    p2p.SetPort(uint16_t(o.Port));
    p2p.SetTimeout(o.TimeoutMs);
    if (o.FixedTiming) p2p.SetSendTiming(TSendTiming::stFixed);
    // Unlike in RunListen, the handlers follow the start. They concern sends only, and the first
    // send comes after they are set.
    p2p.Start();
    if (!p2p.Active()) {
        std::fprintf(stderr, "ovxcat: cannot bind %s:%d\n", o.Bind.c_str(), o.Port);
        return 1;
    }
    std::mutex m;
    std::condition_variable cv;
    int result = -1; // 0 delivered, 1 timed out, 3 broken off
    const std::string dest = o.Via.empty() ? o.To : o.Via;
    TProgress progress("sending");
    // Takes j by value because it adds the package counts before printing. The line is printed
    // before result is set: the waiting thread may return as soon as it sees a result, and the
    // line would then come too late.
    auto finish = [&](int r, nlohmann::json j, const std::string& plain) {
        // Data packages put on the wire, first transmissions and retransmissions, so callers
        // can see what a lossy path cost.
        j["sent"] = p2p.Counters.DataSent.load();
        j["resent"] = p2p.Counters.DataResent.load();
        Emit(o.Json, j, plain);
        std::lock_guard g(m);
        result = r;
        cv.notify_all();
    };
    p2p.OnSendProgress = [&](uint32_t, uint32_t, float f, uint32_t, uint32_t, int64_t bytes) {
        progress.Update(f, bytes);
    };
    auto delivered = [&](uint32_t lost) {
        progress.Done();
        finish(0,
               {{"event", "delivered"},
                {"from", Addr(IpToStr(0x7F000001), p2p.port())},
                {"to", o.To},
                {"ms", lost}},
               "delivered to " + o.To + " in " + std::to_string(lost) + " ms");
    };
    // Either completion event leads to the same outcome, so it does not matter which one the kind
    // of message raises.
    p2p.OnSendStreamFinished = [&](uint32_t, const std::string&, uint16_t, uint32_t lost,
                                   TStream*) { delivered(lost); };
    p2p.OnSendFinished = [&](uint32_t, uint32_t, const std::string&, uint16_t, uint32_t lost) {
        delivered(lost);
    };
    p2p.OnSendTimeout = [&](uint32_t, uint32_t, const std::string&, uint16_t, TStream*) {
        progress.Done();
        finish(1, {{"event", "send_timeout"}, {"to", o.To}}, "timed out sending to " + o.To);
    };
    p2p.OnSendBreak = [&](uint32_t, uint32_t, const std::string&, uint16_t) {
        progress.Done();
        finish(3, {{"event", "send_break"}, {"to", o.To}}, "receiver refused the message");
    };
    TSendResult r;
    if (o.HasText) {
        r = o.Via.empty() ? p2p.SendString(toIp, toPort, o.Text)
                          : p2p.SendString(viaIp, viaPort, toIp, toPort, o.Text);
    } else {
        // A task id makes this a file message, which a listener with --out can resume; without one
        // it goes as a stream and is stored there as a new part file.
        TRequestType type = o.HasTaskId ? TRequestType::rtFile : TRequestType::rtStream;
        r = o.Via.empty()
                ? p2p.SendStream(toIp, toPort, std::move(stream), o.StartPos, o.TaskId, type, true)
                : p2p.SendStream(viaIp, viaPort, toIp, toPort, std::move(stream), o.StartPos,
                                 o.TaskId, type, true);
    }
    // A send that was refused at once has no outcome to wait for, so the wait below must not be
    // reached.
    if (!r) {
        const char* why = r.Status == TSendStatus::ssEmpty      ? "nothing to send (empty message)"
                          : r.Status == TSendStatus::ssTooLarge ? "message of 4 GiB or more"
                                                                : "cannot send";
        std::fprintf(stderr, "ovxcat: %s\n", why);
        p2p.Stop();
        return 2;
    }
    std::unique_lock g(m);
    // Has no limit of its own: the timeout given to the component is what ends it when the peer
    // stays silent, through OnSendTimeout.
    cv.wait(g, [&] { return result >= 0; });
    // Released before Stop, so a handler that is just calling finish can take the lock and end.
    g.unlock();
    p2p.Stop();
    return result;
}

} // namespace ovx::cat
