#include "account/AccountCrypto.h"
#include "account/StoredCredentials.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

std::string Sequence(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char(i));
    return s;
}

// FIPS-197 appendix C: plaintext 00112233..EEFF under the keys 000102..; one row per key size.
TEST(AESText, MatchesTheStandardsVectors) {
    const std::string plain = Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                     0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    struct {
        int keySize;
        int keyBytes;
        const char* cipher;
    } rows[] = {
        {AESKey128, 16, "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {AESKey192, 24, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {AESKey256, 32, "8EA2B7CA516745BFEAFC49904B496089"},
    };
    for (const auto& row : rows) {
        const std::string key = Sequence(row.keyBytes);
        EXPECT_EQ(AESEncryptText(plain, key, row.keySize), row.cipher) << row.keySize;
        EXPECT_EQ(AESDecryptText(row.cipher, key, row.keySize), plain) << row.keySize;
    }
}

TEST(AESText, PadsTextAndKeyWithZeros) {
    // A 3-byte text is one zero-padded block; a short key text is zero-padded to 32 bytes.
    const std::string padded = std::string("abc") + std::string(13, '\0');
    const std::string key = "k";
    const std::string fullKey = std::string("k") + std::string(31, '\0');
    EXPECT_EQ(AESEncryptText("abc", key, AESKey256), AESEncryptText(padded, fullKey, AESKey256));
    EXPECT_EQ(AESEncryptText("abc", key, AESKey256).size(), 32u);
    // A key text longer than the key is cut.
    EXPECT_EQ(AESEncryptText("abc", Sequence(32) + "extra", AESKey256),
              AESEncryptText("abc", Sequence(32), AESKey256));
    // Seventeen bytes take two blocks; UTF-8 text survives the round trip.
    const std::string text = "OVX&12345&密码文字";
    const std::string hex = AESEncryptText(text, "machine", AESKey256);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(AESDecryptText(hex, "machine", AESKey256), text);
    EXPECT_EQ(AESEncryptText("", "machine", AESKey256), "");
}

TEST(AESText, RejectsMalformedHex) {
    for (const char* bad : {"ABC", "0G112233445566778899AABBCCDDEEFF", "00112233"})
        EXPECT_FALSE(AESDecryptText(bad, "k", AESKey256).has_value()) << bad;
}

TEST(PasswordHash, IsUpperCaseMD5OfTheAnsiText) {
    // RFC 1321 test suite values.
    EXPECT_EQ(MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(PasswordHash("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    // Chinese text is hashed in the ANSI code page (GBK): "中" is D6 D0 there.
    EXPECT_EQ(PasswordHash("中"), MD5Hex("\xD6\xD0"));
}

TEST(ScrambleText, MatchesHandComputedVector) {
    // seed 0x10: '1' (49+16)%255=65^'Q'=0x10, '_' (95+16)=111^'v'=0x19, 'A' (65+25)=90^'7'=0x6D
    EXPECT_EQ(ScrambleTextWithSeed("1_A", "Qv7!Lm$Rt2&Nx9Za", 0x10), "1010196D");
    // The sum wraps at 255, not 256: '~'(126)+200=326%255=71=0x47, ^'A'(0x41)=0x06.
    EXPECT_EQ(ScrambleTextWithSeed("~", "A", 200), "C806");
    // The key position wraps: 'a' 'a' 'a' under key "XY" uses X, Y, X.
    const std::string s = ScrambleTextWithSeed("aaa", "XY", 0);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s.substr(0, 4), "0039"); // (97+0)%255=97 ^ 'X'(88) = 0x39
    EXPECT_EQ(UnscrambleText(s, "XY"), "aaa");
}

TEST(ScrambleText, RoundTripsWithRandomSeeds) {
    const std::string text = "123456_0CC175B9C0F1B6A831C399E269772661";
    for (int i = 0; i < 64; ++i) {
        const std::string s = ScrambleText(text, DefaultScrambleKey);
        EXPECT_EQ(s.size(), 2 + 2 * text.size());
        EXPECT_EQ(UnscrambleText(s, DefaultScrambleKey), text) << s;
    }
    for (int seed = 0; seed < 256; ++seed)
        EXPECT_EQ(UnscrambleText(ScrambleTextWithSeed(text, "K", uint8_t(seed)), "K"), text);
    EXPECT_FALSE(UnscrambleText("1Z", "K").has_value());
}

TEST(StoredCredentials, MachineIdIgnoresTheCoreItRunsOn) {
    // Same processor, initial APIC IDs 0 and 5.
    EXPECT_EQ(StableMachineId("000906EA-00100800-7FFAFBBF-BFEBFBFF"),
              "000906EA-00100800-7FFAFBBF-BFEBFBFF");
    EXPECT_EQ(StableMachineId("000906EA-05100800-7FFAFBBF-BFEBFBFF"),
              "000906EA-00100800-7FFAFBBF-BFEBFBFF");
    EXPECT_EQ(StableMachineId("short"), "short");
}

TEST(StoredCredentials, ReadBackOnlyOnTheSameMachine) {
    const std::string hash = "0CC175B9C0F1B6A831C399E269772661";
    const std::string value =
        EncodeDefaultUser(123456, hash, "BFEBFBFF-00000000-00000001-000906EA");
    const auto back = DecodeDefaultUser(value, "BFEBFBFF-00000000-00000001-000906EA");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->AccountNumber, 123456u);
    EXPECT_EQ(back->PasswordHash, hash);
    EXPECT_FALSE(DecodeDefaultUser(value, "BFEBFBFF-00000000-00000001-000A06EA").has_value());
    // The key keeps the first 32 bytes of the 35-character identifier.
    EXPECT_TRUE(DecodeDefaultUser(value, "BFEBFBFF-00000000-00000001-000906FF").has_value());

    const std::string key = "M";
    struct {
        std::string text;
        bool ok;
    } rows[] = {
        {"OVX&7&ABC", true},   {"OVX&7&", true}, {"ovx&7&ABC", false}, {"OVX&&ABC", false},
        {"OVX&7x&ABC", false}, {"OVX&7", false}, {"XOVX&7&A", false},  {"OVX&99999999999&A", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DecodeDefaultUser(AESEncryptText(row.text, key, AESKey256), key).has_value(),
                  row.ok)
            << row.text;
    EXPECT_FALSE(DecodeDefaultUser("", key).has_value());
    EXPECT_FALSE(DecodeDefaultUser("not hex at all", key).has_value());
}

} // namespace
} // namespace ovx
