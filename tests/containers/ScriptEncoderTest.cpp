#include "containers/ScriptError.h"
#include "containers/Un_ScriptEncoder.h"

#include <gtest/gtest.h>

namespace ovx {
namespace {

// Worked out by hand from the substitution table: 'a' under substitution 1 is 'C', 'b' under
// 2 is '('; the length 2 and the checksum 97 + 98 = 195 in base64 of four little-endian bytes.
TEST(ScriptEncoder, HandMadeVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } vectors[] = {
        {"ab", "#@~^AgAAAA==C(wwAAAA==^#~@"},
        // 'x'->'a', '<' escaped, 'y'->'X', CR and LF escaped; 8 characters, checksum 324.
        {"x<y\r\n", "#@~^CAAAAA==a@!X@#@&RAEAAA==^#~@"},
        {"", "#@~^AAAAAA==AAAAAA==^#~@"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(EncodeScript(v.plain), v.encoded);
        EXPECT_EQ(DecodeScript(v.encoded), v.plain);
    }
}

TEST(ScriptEncoder, RoundTripsEveryAsciiCharacterAndPassesOtherTextThrough) {
    std::string plain;
    for (int round = 0; round < 3; ++round)
        for (int c = 1; c < 128; ++c)
            plain += char(c);
    plain += "中文注释 // ünïcode \xF0\x9F\x98\x80 end";
    // Malformed bytes travel unchanged; an overlong form must not pose as ASCII.
    plain += std::string("\xC0\xB5 \xE4\xB8 \xFF\xC2") + "x";
    const std::string encoded = EncodeScript(plain);
    EXPECT_TRUE(IsEncodedScript(encoded));
    // Nothing readable survives except the characters the format leaves alone.
    EXPECT_EQ(encoded.find("end"), std::string::npos);
    EXPECT_NE(encoded.find("中文注释"), std::string::npos);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.find('<'), std::string::npos);
    EXPECT_EQ(DecodeScript(encoded), plain);
}

TEST(ScriptEncoder, TextAroundBlocksIsKeptAndPlainScriptsPassUnchanged) {
    const std::string script = "var a = 1;\n";
    EXPECT_FALSE(IsEncodedScript(script));
    EXPECT_EQ(DecodeScript(script), script);
    const std::string mixed =
        "<script>" + EncodeScript("f(1)") + "</script>" + EncodeScript("g(2)") + "//tail";
    EXPECT_EQ(DecodeScript(mixed), "<script>f(1)</script>g(2)//tail");
}

TEST(ScriptEncoder, DamagedBlocksAreErrors) {
    const std::string good = EncodeScript("function f() { return \"ok\"; }");
    const size_t body = 12;
    std::string changedChar = good;
    changedChar[body + 3] = changedChar[body + 3] == 'A' ? 'B' : 'A';
    std::string badLength = good;
    badLength[4] = 'B';
    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"changed character", changedChar},
        {"wrong length field", badLength},
        {"cut inside the body", good.substr(0, body + 5)},
        {"cut before the end marker", good.substr(0, good.size() - 3)},
        {"header not base64", "#@~^!!!!!!==abc"},
        {"header without ==", "#@~^AgAAAAxxC(wwAAAA==^#~@"},
        {"bad escape", "#@~^AgAAAA==@zwwAAAA==^#~@"},
        {"escape cut by the length", "#@~^AQAAAA==@&CgAAAA==^#~@"},
        {"checksum field padding bits set", "#@~^AgAAAA==C(wwAAAB==^#~@"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        EXPECT_THROW(DecodeScript(d.text), EScriptError);
    }
}

} // namespace
} // namespace ovx
