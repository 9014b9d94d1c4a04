#pragma once
// Two file transfer services on 127.0.0.1 (S sends, R receives and trusts S), with every
// event and trace line they raise recorded, and a clock the test sets.
#include "filetransfer/Un_SuperUDP.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

#include "common/RandomBytes.h"
#include "common/TempDir.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ovx::test {

// Everything one service reported.
struct TRecorder {
    struct TFileDone {
        std::string ip;
        uint16_t port;
        uint32_t fileId;
        TSendFileType cmd;
        uint32_t fromId, toId;
        std::string path;
    };
    mutable std::mutex lock;
    std::vector<std::string> logs; // "Module|Log"
    std::vector<TFileDone> received;
    std::vector<uint32_t> recvTimeouts, sendFinished, sendTimeouts, sendBegins;
    std::vector<std::string> recvErrors;    // "<FileID> <errno> <path>"
    std::vector<std::string> plainRecvEnds; // OnRecvTimeOut/OnRecvBreak of plain messages
    std::vector<std::string> streams, other;
    std::vector<std::string> plainSendTimeouts; // "<port>:<content>"
    // Runs parallel to streams: the same index gives the source of that pack.
    std::vector<TIpKey> streamFrom;

    void Attach(TSuperUDP& u) {
        u.OnOutLog = [this](const std::string& m, const std::string& l) { Add(logs, m + "|" + l); };
        u.OnRecvFileSuccess = [this](const std::string& ip, uint16_t port, uint32_t id,
                                     TSendFileType cmd, uint32_t from, uint32_t to,
                                     const std::string& path) {
            std::lock_guard g(lock);
            received.push_back({ip, port, id, cmd, from, to, path});
        };
        u.OnRecvFileTimeOut = [this](uint32_t id) { Add(recvTimeouts, id); };
        u.OnRecvFileError = [this](uint32_t id, const std::string& path, int error) {
            Add(recvErrors, std::to_string(id) + " " + std::to_string(error) + " " + path);
        };
        u.OnSendFileFinish = [this](uint32_t, uint32_t id, const std::string&, uint16_t, uint32_t) {
            Add(sendFinished, id);
        };
        u.OnSendFileTimeOut = [this](uint32_t id) { Add(sendTimeouts, id); };
        u.OnSendTimeOut = [this](TSuperUDP*, uint32_t, uint32_t, const std::string&, uint16_t port,
                                 TStream* data) {
            std::string bytes(size_t(data->Size()), '\0');
            data->ReadAt(0, bytes.data(), int64_t(bytes.size()));
            Add(plainSendTimeouts, std::to_string(port) + ":" + bytes);
        };
        u.OnSendFileBegin = [this](uint32_t, uint32_t id, TSendFileType, uint32_t, uint32_t,
                                   const std::string&, uint32_t) { Add(sendBegins, id); };
        u.OnRecvTimeOut = [this](uint32_t g, uint32_t, const std::string&, uint16_t) {
            Add(plainRecvEnds, "timeout " + std::to_string(g));
        };
        u.OnRecvBreak = [this](uint32_t g, uint32_t, const std::string&, uint16_t) {
            Add(plainRecvEnds, "break " + std::to_string(g));
        };
        u.OnProcessStream = [this](TSuperUDP*, const TIpKey& from, const void* d, int n) {
            std::lock_guard g(lock);
            streams.emplace_back(static_cast<const char*>(d), size_t(n));
            streamFrom.push_back(from);
        };
        u.OnRecvOtherData = [this](TSuperUDP*, const TIpKey&, const void* d, int n) {
            Add(other, std::string(static_cast<const char*>(d), size_t(n)));
        };
    }
    template <class T, class V> void Add(std::vector<T>& v, V value) {
        std::lock_guard g(lock);
        v.push_back(value);
    }
    void ClearLogs() {
        std::lock_guard g(lock);
        logs.clear();
    }
    TFileDone TakeReceived() {
        std::lock_guard g(lock);
        TFileDone d = received.back();
        received.clear();
        return d;
    }
    bool HasLog(const std::string& line) const {
        std::lock_guard g(lock);
        for (const auto& l : logs)
            if (l == line) return true;
        return false;
    }
    int CountLogsStarting(const std::string& prefix) const {
        std::lock_guard g(lock);
        int n = 0;
        for (const auto& l : logs)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    template <class T> size_t Size(const std::vector<T>& v) const {
        std::lock_guard g(lock);
        return v.size();
    }
};

class TLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // S comes first because R's trusted port is the one S has once it is active.
        S = MakeService(SLog);
        R = MakeService(RLog);
        ASSERT_TRUE(S->Active() && R->Active());
        R->SetRecvFilePath(Dir.Path() + "/recv/");
        R->SetTrustedIP("127.0.0.1");
        R->SetTrustedPort(S->port());
    }

    std::unique_ptr<TSuperUDP> MakeService(TRecorder& rec) {
        auto u = std::make_unique<TSuperUDP>(&Loop);
        u->SetBindIP("127.0.0.1");
        u->SetOpenRetryDelay(20);
        // Clock is atomic because the test may set it while a service reads it.
        u->SetClock([this] { return Clock.load(); });
        rec.Attach(*u);
        u->SetActive(true);
        return u;
    }

    // The offer text, sent from S to R without registering a send task.
    void SendOfferText(const std::string& text) {
        // A failure here returns from this helper only; the calling test runs on.
        ASSERT_TRUE(S->SuperP2P()->SendString("127.0.0.1", R->port(), text));
    }

    std::string RecvDir() const { return Dir.Path() + "/recv/"; }

    TTempDir Dir;
    std::atomic<uint32_t> Clock{1000000};
    TThreadMainLoop Loop;
    TRecorder SLog, RLog;
    // Declared last so that the services are destroyed first, while the recorders, loop, clock and
    // folder they use still exist.
    std::unique_ptr<TSuperUDP> S, R;
};

} // namespace ovx::test
