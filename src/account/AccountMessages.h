#pragma once
// The server messages of the account services: the version query (212) and the login (213)
// the browser sends, and the answers it reads (211, 214, 215). Byte-exact layouts, integers
// little-endian, texts UTF-16LE in fixed zero-filled fields.
#include "filetransfer/VersionReply.h"
#include "transport/Un_PackProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

constexpr uint8_t CMD_VERSIONREPLY = kVersionReplyCmd;
constexpr uint8_t CMD_VERSIONQUERY = 212;
constexpr uint8_t CMD_LOGIN = 213;
constexpr uint8_t CMD_LOGINOK = 214;
constexpr uint8_t CMD_LOGINREFUSED = 215;

constexpr size_t VersionQuerySize = 623;
constexpr size_t LoginRecordSize = 298;
constexpr size_t VersionReplySize = kVersionReplySize;
constexpr size_t MinAccountAnswerSize = 8;

constexpr const char* ProductCode = "OVX";
constexpr const char* UpdateInfoFileName = "Upkeeper.ini";

std::vector<uint8_t> BuildVersionQuery(uint16_t installedVersion);

struct TLoginRecord {
    uint32_t SessionID = 0;
    uint32_t AccountNumber = 0;
    std::string PasswordHash;
    std::string MachineId;
    uint32_t LocalIp = 0; // a.b.c.d = a<<24|b<<16|c<<8|d; written a, b, c, d
    uint16_t Version = 0;
};
std::vector<uint8_t> BuildLoginRecord(const TLoginRecord& record);
// Reads a login record back (the test server's side); nothing when it is not one.
std::optional<TLoginRecord> ParseLoginRecord(const uint8_t* data, size_t size);

// Answers the server sends back (the test server's side).
std::vector<uint8_t> BuildVersionReply(uint32_t version, bool newer, const std::string& text = {});
std::vector<uint8_t> BuildLoginSuccess(uint32_t accountNumber);
std::vector<uint8_t> BuildLoginRefusal(uint16_t reason);

// What an incoming message means for the account services, after the checks by source
// address and length.
struct TAccountAnswer {
    enum TKind { Ignored, VersionReply, LoginSuccess, LoginRefusal } Kind = Ignored;
    uint32_t Version = 0;           // VersionReply
    bool UpdateAvailable = false;   // VersionReply: flag byte is 1
    std::string Text;               // VersionReply: the server's message, UTF-8
    uint32_t AccountNumber = 0;     // LoginSuccess
    std::optional<uint16_t> Reason; // LoginRefusal; none when the message is too short for it
};

// `from` is the sender; the two servers are the addresses the browser sent to. A version reply
// counts only from the update server and with exactly 527 bytes; account answers only from
// the account server, with at least 8 bytes and the field they carry.
TAccountAnswer ClassifyAnswer(const TIpKey& from, const uint8_t* data, size_t size,
                              const TIpKey& updateServer, const TIpKey& accountServer);

// The local computer's first IPv4 address (host name look-up); 0 when there is none.
uint32_t FirstLocalIPv4();

} // namespace ovx
