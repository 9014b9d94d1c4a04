#pragma once
// The core of the stand-in server: one file-transfer service, stream messages dispatched to
// handlers by their first byte, and one line printed per request. Services (the update side,
// the account side) add their options and handlers through TTestService.
#include "filetransfer/Un_SuperUDP.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

using TServerOptions = std::map<std::string, std::string>; // "--name" -> value

// The value given for the option Name ("--files"), or nullptr when it was not given.
const std::string* FindOption(const TServerOptions& Options, const char* Name);
// An option value from 0 to Max; nullopt when it is not such a number.
std::optional<uint32_t> ParseOptionNumber(const std::string& Text, uint32_t Max);

struct TOptionHelp {
    std::string Form; // "--files DIR"
    std::string Text;
};

class TTestServer;

class TTestService {
public:
    virtual ~TTestService() = default;
    virtual std::vector<TOptionHelp> Options() const = 0;
    // Reads the service's own options; false (with the reason) when they are unusable.
    virtual bool Configure(const TServerOptions& options, std::string& error) = 0;
    virtual void Attach(TTestServer& server) = 0;
};

class TTestServer {
public:
    // A handler gets the sender and the whole message; data is valid only during the call.
    using THandler = std::function<void(const TIpKey& From, const uint8_t* Data, size_t Size)>;

    TTestServer();
    ~TTestServer();

    void AddHandler(uint8_t Command, THandler Handler);
    bool Open(const std::string& bindIP, uint16_t port, std::string& error);
    void Close();

    // Thread-safe, flushed at once, so a watching test sees each request as it happens.
    void Print(const std::string& line);
    bool SendSafePack(const TIpKey& To, const std::string& Data);
    // Offers a file to the peer through the file conversation, kind `kind`; a fresh FileID
    // each time.
    bool OfferFile(const TIpKey& To, const std::string& Path, TSendFileType Kind);
    static std::string AddressText(const TIpKey& Key);
    TSuperUDP& UDP() { return *FUDP; }

private:
    void Dispatch(const TIpKey& From, const void* Data, int Size);

    std::unique_ptr<TSuperUDP> FUDP;
    std::map<uint8_t, THandler> FHandlers;
    std::mutex FPrintLock;
    std::atomic<uint32_t> FNextFileID;
};

} // namespace ovx
