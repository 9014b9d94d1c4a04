#include "account/AccountMessages.h"

#include "filetransfer/Utf16Field.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

namespace ovx {
std::vector<uint8_t> BuildVersionQuery(uint16_t installedVersion) {
    std::vector<uint8_t> b(VersionQuerySize, 0);
    b[0] = CMD_VERSIONQUERY;
    PutLe32(&b[8], installedVersion); // a word in a 32-bit field: the high half stays zero
    StrToBuf(ProductCode, &b[12], 100);
    // The field ends at 112 + 510 = 622, so the last of the 623 bytes stays zero.
    StrToBuf(UpdateInfoFileName, &b[112], 510);
    return b;
}

std::vector<uint8_t> BuildLoginRecord(const TLoginRecord& r) {
    std::vector<uint8_t> b(LoginRecordSize, 0);
    b[0] = CMD_LOGIN;
    PutLe32(&b[4], r.SessionID);
    PutLe32(&b[8], r.AccountNumber);
    StrToBuf(r.PasswordHash, &b[12], 64);
    StrToBuf(r.MachineId, &b[76], 70);
    b[146] = uint8_t(r.LocalIp >> 24);
    b[147] = uint8_t(r.LocalIp >> 16);
    b[148] = uint8_t(r.LocalIp >> 8);
    b[149] = uint8_t(r.LocalIp);
    StrToBuf(ProductCode, &b[254], 40);
    PutLe16(&b[294], r.Version);
    return b;
}

std::optional<TLoginRecord> ParseLoginRecord(const uint8_t* data, size_t size) {
    // The size is tested first, so the fixed offsets below are read only from a full record.
    if (size != LoginRecordSize || data[0] != CMD_LOGIN) return std::nullopt;
    TLoginRecord r;
    r.SessionID = GetLe32(data + 4);
    r.AccountNumber = GetLe32(data + 8);
    r.PasswordHash = ReadUtf16Field(data + 12, 64);
    r.MachineId = ReadUtf16Field(data + 76, 70);
    r.LocalIp = uint32_t(data[146]) << 24 | uint32_t(data[147]) << 16 | uint32_t(data[148]) << 8 |
                data[149];
    r.Version = GetLe16(data + 294);
    return r;
}

std::vector<uint8_t> BuildVersionReply(uint32_t version, bool newer, const std::string& text) {
    const std::string reply = BuildVersionReply(TVersionReply{version, text, uint8_t(newer)});
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

std::vector<uint8_t> BuildLoginSuccess(uint32_t accountNumber) {
    std::vector<uint8_t> b(64, 0);
    b[0] = CMD_LOGINOK;
    PutLe32(&b[8], accountNumber);
    return b;
}

std::vector<uint8_t> BuildLoginRefusal(uint16_t reason) {
    std::vector<uint8_t> b(64, 0);
    b[0] = CMD_LOGINREFUSED;
    PutLe16(&b[52], reason);
    return b;
}

TAccountAnswer ClassifyAnswer(const TIpKey& from, const uint8_t* data, size_t size,
                              const TIpKey& updateServer, const TIpKey& accountServer) {
    TAccountAnswer a;
    if (size == 0 || data == nullptr) return a;
    if (data[0] == CMD_VERSIONREPLY) {
        const auto reply = ParseVersionReply(data, size);
        if (!reply || from != updateServer) return a;
        a.Kind = TAccountAnswer::VersionReply;
        a.Version = reply->Version;
        a.UpdateAvailable = reply->UpdateFlag == 1;
        a.Text = reply->Text;
        return a;
    }
    if (size < MinAccountAnswerSize || from != accountServer) return a;
    if (data[0] == CMD_LOGINOK) {
        // The number sits at offset 8; an answer that stops before it carries none.
        if (size < 12) return a;
        a.Kind = TAccountAnswer::LoginSuccess;
        a.AccountNumber = GetLe32(data + 8);
    } else if (data[0] == CMD_LOGINREFUSED) {
        a.Kind = TAccountAnswer::LoginRefusal;
        if (size >= 54) a.Reason = GetLe16(data + 52);
    }
    return a;
}

uint32_t FirstLocalIPv4() {
    char name[256] = {};
    // The last byte stays zero, so a name cut by the length limit is still terminated.
    if (gethostname(name, sizeof name - 1) != 0) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return 0;
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    // Host byte order puts the first number in the top byte, as LocalIp needs. It is copied out
    // before the list is freed.
    const uint32_t ip = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(list);
    return ip;
}

} // namespace ovx
