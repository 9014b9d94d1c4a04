/*
 * Pins the byte layout of the account messages and the rules by which answers are accepted. The
 * two layout tests build a message and check each field at its fixed offset, with the gaps between
 * them zero. The last test feeds answers of different senders and lengths to ClassifyAnswer and
 * compares the resulting kind, then the decoded fields.
 */
#include "account/AccountMessages.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

// Takes the field's length in bytes, two per UTF-16 unit. Only trailing zeros are stripped, so
// stray text after a terminator would make the comparison fail.
std::string Utf16At(const std::vector<uint8_t>& b, size_t offset, size_t bytes) {
    std::string out = Utf16LeBytesToUtf8(b.data() + offset, bytes);
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// The range is half open: to itself is not checked.
bool ZeroRange(const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST(VersionQuery, HasTheByteExactLayout) {
    const auto b = BuildVersionQuery(0x0304);
    // An assertion rather than an expectation, because the checks below index into the buffer.
    ASSERT_EQ(b.size(), 623u);
    EXPECT_EQ(b[0], 212);
    EXPECT_TRUE(ZeroRange(b, 1, 8));
    EXPECT_EQ(GetLe32(&b[8]), 0x0304u);
    EXPECT_EQ(b[12], 'O');
    EXPECT_EQ(b[13], 0);
    EXPECT_EQ(Utf16At(b, 12, 100), "OVX");
    // "OVX" takes six bytes from 12, so the padding starts at 18.
    EXPECT_TRUE(ZeroRange(b, 18, 112));
    EXPECT_EQ(Utf16At(b, 112, 510), "Upkeeper.ini");
    // Twelve characters take 24 bytes. The text field ends at 622, and the range also covers the
    // one byte after it.
    EXPECT_TRUE(ZeroRange(b, 112 + 24, 623));
}

TEST(LoginRecord, HasTheByteExactLayout) {
    TLoginRecord r;
    r.SessionID = 0xA1B2C3D4;
    r.AccountNumber = 123456;
    r.PasswordHash = "0C9A8074F8640985DA6ABE73BA57ACCD";
    r.MachineId = "BFEBFBFF-00000000-00000001-000906EA";
    r.LocalIp = 0xC0A80105; // 192.168.1.5
    r.Version = 0x0203;
    const auto b = BuildLoginRecord(r);
    ASSERT_EQ(b.size(), 298u);
    EXPECT_EQ(b[0], 213);
    EXPECT_TRUE(ZeroRange(b, 1, 4));
    EXPECT_EQ(GetLe32(&b[4]), 0xA1B2C3D4u);
    EXPECT_EQ(GetLe32(&b[8]), 123456u);
    // A hash fills its 64 bytes completely: no terminator inside the field.
    EXPECT_EQ(Utf16LeBytesToUtf8(&b[12], 64), r.PasswordHash);
    // 35 characters take 70 bytes, so this field too is full and ends at 146, where the address
    // begins.
    EXPECT_EQ(Utf16LeBytesToUtf8(&b[76], 70), r.MachineId);
    // The address is stored highest byte first, unlike the little-endian numbers around it.
    EXPECT_EQ(b[146], 192);
    EXPECT_EQ(b[147], 168);
    EXPECT_EQ(b[148], 1);
    EXPECT_EQ(b[149], 5);
    EXPECT_TRUE(ZeroRange(b, 150, 254));
    EXPECT_EQ(Utf16At(b, 254, 40), "OVX");
    EXPECT_TRUE(ZeroRange(b, 260, 294));
    EXPECT_EQ(GetLe16(&b[294]), 0x0203);
    EXPECT_TRUE(ZeroRange(b, 296, 298));

    const auto back = ParseLoginRecord(b.data(), b.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->AccountNumber, r.AccountNumber);
    EXPECT_EQ(back->PasswordHash, r.PasswordHash);
    EXPECT_EQ(back->MachineId, r.MachineId);
    EXPECT_EQ(back->LocalIp, r.LocalIp);
    // One byte less than the full record is refused.
    EXPECT_FALSE(ParseLoginRecord(b.data(), 297).has_value());
}

TEST(Answers, AreCheckedBySourceAndLength) {
    const TIpKey update = MakeIpKey(0x7F000001, 9002);
    const TIpKey account = MakeIpKey(0x7F000001, 9007);
    // Same port as the account server but another address, so the address must be compared as
    // well.
    const TIpKey stranger = MakeIpKey(0x7F000002, 9007);
    const auto newer = BuildVersionReply(77, true);
    auto flag2 = BuildVersionReply(78, false);
    // The last byte of the 527-byte reply is the update flag. A 2 there still makes a valid reply,
    // but UpdateAvailable must stay false.
    flag2[526] = 2;
    const auto ok = BuildLoginSuccess(4242);
    const auto refused = BuildLoginRefusal(0);
    // Takes the message by value, so each row gets its own copy cut or zero-extended to n bytes.
    auto bytes = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // The length rows sit on both sides of each limit: 211 must have exactly 527 bytes, 214 is
    // accepted at 12 but not at 11, and 215 at 8 but not at 7.
    struct {
        const char* name;
        TIpKey from;
        std::vector<uint8_t> data;
        TAccountAnswer::TKind kind;
    } rows[] = {
        {"211 from update server", update, newer, TAccountAnswer::VersionReply},
        {"211 flag 2", update, flag2, TAccountAnswer::VersionReply},
        {"211 from account port", account, newer, TAccountAnswer::Ignored},
        {"211 of 526 bytes", update, bytes(newer, 526), TAccountAnswer::Ignored},
        {"211 of 528 bytes", update, bytes(newer, 528), TAccountAnswer::Ignored},
        {"214", account, ok, TAccountAnswer::LoginSuccess},
        {"214 of 12 bytes", account, bytes(ok, 12), TAccountAnswer::LoginSuccess},
        {"214 of 7 bytes", account, bytes(ok, 7), TAccountAnswer::Ignored},
        {"214 of 11 bytes", account, bytes(ok, 11), TAccountAnswer::Ignored},
        {"214 from another address", stranger, ok, TAccountAnswer::Ignored},
        {"214 from the update port", update, ok, TAccountAnswer::Ignored},
        {"215", account, refused, TAccountAnswer::LoginRefusal},
        {"215 of 8 bytes", account, bytes(refused, 8), TAccountAnswer::LoginRefusal},
        {"215 of 7 bytes", account, bytes(refused, 7), TAccountAnswer::Ignored},
        {"other command", account, std::vector<uint8_t>(64, 99), TAccountAnswer::Ignored},
    };
    for (const auto& row : rows) {
        const auto a = ClassifyAnswer(row.from, row.data.data(), row.data.size(), update, account);
        EXPECT_EQ(a.Kind, row.kind) << row.name;
    }
    const auto a = ClassifyAnswer(update, newer.data(), newer.size(), update, account);
    EXPECT_EQ(a.Version, 77u);
    EXPECT_TRUE(a.UpdateAvailable);
    EXPECT_FALSE(
        ClassifyAnswer(update, flag2.data(), flag2.size(), update, account).UpdateAvailable);
    EXPECT_EQ(ClassifyAnswer(account, ok.data(), ok.size(), update, account).AccountNumber, 4242u);
    const auto r = BuildLoginRefusal(3);
    EXPECT_EQ(ClassifyAnswer(account, r.data(), r.size(), update, account).Reason, uint16_t(3));
    // Cut to 8 bytes the refusal is still recognised, but it carries no reason, which must differ
    // from a reason of 0.
    EXPECT_FALSE(ClassifyAnswer(account, r.data(), 8, update, account).Reason.has_value());
}

} // namespace
} // namespace ovx
