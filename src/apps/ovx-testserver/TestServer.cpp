/*
 * Runs the message loop's server side: TSuperUDP delivers stream messages, and Dispatch picks the
 * handler by the first byte. Handlers answer through SendSafePack or OfferFile and report through
 * Print. Register them with AddHandler before Open, so that early messages find theirs.
 */
#include "TestServer.h"

#include "platform/ProfileFile.h"
#include "transport/Un_PackProtocol.h"

#include <chrono>
#include <cstdio>

namespace ovx {

// The pointer leads into the map, so it is valid only while that entry exists.
const std::string* FindOption(const TServerOptions& Options, const char* Name) {
    const auto it = Options.find(Name);
    return it == Options.end() ? nullptr : &it->second;
}

std::optional<uint32_t> ParseOptionNumber(const std::string& Text, uint32_t Max) {
    const auto value = ParseIntegerText(Text);
    if (!value || *value < 0 || uint64_t(*value) > Max) return std::nullopt;
    return uint32_t(*value);
}

// The clock remainder is at most 999999, so the start value is at most 999999001 and fits 32 bits.
// A remainder of 123456 starts at 123456001, leaving 1000 identifiers before the next possible
// start.
TTestServer::TTestServer()
    : FUDP(std::make_unique<TSuperUDP>()),
      // Distinct from the identifiers of an earlier run the same receiver may still hold.
      FNextFileID(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) *
                      1000 +
                  1) {
    FUDP->OnProcessStream = [this](TSuperUDP*, const TIpKey& From, const void* Data, int Size) {
        Dispatch(From, Data, Size);
    };
}

TTestServer::~TTestServer() {
    // FHandlers is destroyed before FUDP, whose callback uses it, so the service is shut down
    // first.
    Close();
}

void TTestServer::AddHandler(uint8_t Command, THandler Handler) {
    // A second handler for the same command replaces the first.
    FHandlers[Command] = std::move(Handler);
}

bool TTestServer::Open(const std::string& bindIP, uint16_t port, std::string& error) {
    FUDP->SetBindIP(bindIP);
    FUDP->SetPort(port);
    FUDP->SetActive(true);
    // Success is read back from Active after the attempt to start.
    if (!FUDP->Active()) {
        error = "cannot bind " + bindIP + ":" + std::to_string(port);
        return false;
    }
    return true;
}

void TTestServer::Close() {
    FUDP->SetActive(false);
}

void TTestServer::Print(const std::string& line) {
    // The lock covers text, newline and flush, so lines from different threads do not mix.
    std::lock_guard<std::mutex> lock(FPrintLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string TTestServer::AddressText(const TIpKey& Key) {
    return IpToStr(Key.Ip) + ":" + std::to_string(Key.Port);
}

bool TTestServer::SendSafePack(const TIpKey& To, const std::string& Data) {
    return FUDP->SendSafePack(To, Data.data(), int(Data.size()), 0);
}

bool TTestServer::OfferFile(const TIpKey& To, const std::string& Path, TSendFileType Kind) {
    return FUDP->OfferFile(IpToStr(To.Ip), To.Port, Path, FNextFileID++, Kind, 0, 0, 0);
}

void TTestServer::Dispatch(const TIpKey& From, const void* Data, int Size) {
    // An empty message has no first byte to dispatch on.
    if (Size <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(Data);
    auto it = FHandlers.find(bytes[0]);
    if (it == FHandlers.end()) {
        Print("ignored message " + std::to_string(bytes[0]) + " (" + std::to_string(Size) +
              " bytes) from " + AddressText(From));
        return;
    }
    it->second(From, bytes, size_t(Size));
}

} // namespace ovx
