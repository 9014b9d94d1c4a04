// Rules of the file conversation that need no endpoint: keys, offers, names, folders, packs.
#include "filetransfer/CompressedPack.h"
#include "filetransfer/TransferTask.h"
#include "transport/Un_CRC.h"
#include "transport/Un_PackProtocol.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

using namespace ovx;

namespace {

TEST(TaskKey, PeerKeyMixesAddressAndPort) {
    struct Row {
        const char* ip;
        uint16_t port;
        uint32_t key;
    };
    // A xor (FFFF0000 or (P xor FFFF)), worked out by hand.
    const Row rows[] = {
        {"127.0.0.1", 5000, 0x7F000001u ^ 0xFFFFEC77u},
        {"0.0.0.0", 0, 0xFFFFFFFFu},
        {"255.255.255.255", 65535, 0x0000FFFFu},
        {"10.1.2.3", 0x1234, 0x0A010203u ^ 0xFFFFEDCBu},
    };
    for (const Row& r : rows) {
        uint32_t key = 0;
        ASSERT_TRUE(PeerKeyOf(r.ip, r.port, key)) << r.ip;
        EXPECT_EQ(key, r.key) << r.ip << ":" << r.port;
    }
    uint32_t key = 0;
    // A host name is refused rather than looked up, and so is empty text.
    EXPECT_FALSE(PeerKeyOf("host.example", 1, key));
    EXPECT_FALSE(PeerKeyOf("", 1, key));
    EXPECT_EQ(TaskKeyOf(0x80FFEC76u, 123), "2164255862_123");
    EXPECT_EQ(TaskKeyOf(0, 0), "0_0");
}

TEST(TaskRecord, NameIsCutTo256CodeUnits) {
    TTransferTask task;
    task.SetFileName("数学/report.pdf");
    EXPECT_EQ(task.GetFileName(), "数学/report.pdf");
    // Each ASCII letter is one code unit, so 300 letters lose their last 44.
    task.SetFileName(std::string(300, 'a'));
    EXPECT_EQ(task.GetFileName(), std::string(256, 'a'));
    // An empty name replaces the earlier one instead of being ignored.
    task.SetFileName("");
    EXPECT_EQ(task.GetFileName(), "");
}

TEST(Offer, ParsesSevenNumbersAndTheRestAsName) {
    struct Row {
        const char* text;
        bool ok;
        TFileOffer expected;
    };
    // The numbers stand in the text in the member order of TFileOffer. In the wrapping row
    // 4294967297 is 2^32 + 1 and leaves FileID 1, 300 - 256 leaves FileCMD 44, and 00123 is
    // decimal despite its zeros. A number too big for 64 bits fails the whole offer, as do an
    // empty field, a space after the digits or a lone minus.
    const Row rows[] = {
        {"123|11|7|9|1870|5000|0|C:\\up\\Orbivex.bin",
         true,
         {123, 11, 7, 9, 1870, 5000, 0, "C:\\up\\Orbivex.bin"}},
        // Only the first seven separators split; the name keeps its "|".
        {"1|0|0|0|0|10|0|a|b|c.txt", true, {1, 0, 0, 0, 0, 10, 0, "a|b|c.txt"}},
        {"1|0|0|0|0|10|0|", true, {1, 0, 0, 0, 0, 10, 0, ""}},
        // Numbers are 64-bit, kept to their low 32 bits; FileCMD to 8 bits.
        {"4294967297|300|-1|00123|+5|0|0|n", true, {1, 44, 0xFFFFFFFFu, 123, 5, 0, 0, "n"}},
        {"1|0|0|0|0|10|name", false, {}},
        {"1|0|0|x|0|10|0|name", false, {}},
        {"1||0|0|0|10|0|name", false, {}},
        {"99999999999999999999|0|0|0|0|0|0|n", false, {}},
        {"1 |0|0|0|0|0|0|n", false, {}},
        {"-|0|0|0|0|0|0|n", false, {}},
        {"hello", false, {}},
    };
    for (const Row& r : rows) {
        auto offer = ParseOffer(r.text);
        // This has to be an ASSERT, because the lines below dereference offer whenever r.ok is
        // true.
        ASSERT_EQ(offer.has_value(), r.ok) << r.text;
        if (!r.ok) continue;
        EXPECT_EQ(offer->FileID, r.expected.FileID) << r.text;
        EXPECT_EQ(offer->FileCMD, r.expected.FileCMD) << r.text;
        EXPECT_EQ(offer->FromID, r.expected.FromID) << r.text;
        EXPECT_EQ(offer->ToID, r.expected.ToID) << r.text;
        EXPECT_EQ(offer->StartPos, r.expected.StartPos) << r.text;
        EXPECT_EQ(offer->FileSize, r.expected.FileSize) << r.text;
        EXPECT_EQ(offer->TeamID, r.expected.TeamID) << r.text;
        EXPECT_EQ(offer->FileName, r.expected.FileName) << r.text;
        // The name is the last field, so a "|" inside it survives writing and reading back without
        // any escaping.
        EXPECT_EQ(ParseOffer(FormatOffer(*offer))->FileName, offer->FileName);
    }
    // The id can be read from text that is no complete offer, but it needs a separator behind it:
    // "123" alone gives nothing.
    EXPECT_EQ(ParseOfferFileID("00123|x"), 123u);
    EXPECT_FALSE(ParseOfferFileID("abc|1|2"));
    EXPECT_FALSE(ParseOfferFileID("123"));
    EXPECT_EQ(FormatOffer({5, 11, 1, 2, 3, 4, 6, "f|g"}), "5|11|1|2|3|4|6|f|g");
}

TEST(SafeName, OnlyPlainNamesInsideTheFolderPass) {
    // The name is what follows the last "\", or the last "/" if there is no "\". A remainder of
    // "." or ".." becomes empty, while "..." is an ordinary name.
    const std::pair<const char*, const char*> rows[] = {
        {"a.txt", "a.txt"},
        {"C:\\x\\y.bin", "y.bin"},
        {"dir/sub/z.dat", "z.dat"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"数学.pdf", "数学.pdf"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"a\\..", ""},
        {"a/.", ""},
        {"dir/", ""},
        {"dir\\", ""},
        // After the last "\" a "/" may remain, which would climb out of the folder.
        {"x\\../../etc/passwd", ""},
        {"a\\b/c", ""},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(SafeLastName(name), expected) << name;
    // The explicit length keeps the zero byte in the string; a plain literal in the rows would end
    // there. Such a name is refused whole, not cut to "a".
    EXPECT_EQ(SafeLastName(std::string("a\0b", 3)), "");
}

TEST(TargetFolder, ChosenByKind) {
    TTargetFolders f;
    f.RecvFilePath = "/recv/ignored.name";
    f.OfflineFilePath = "/off/x";
    f.ChatTempFilePath = "/chat/";
    f.TeamChatFilePath = "/teamchat/";
    f.TeamFilePath = "/team/";
    f.CustomFacePath = "/face/";
    f.ADFilePath = "/ad/";
    f.UpkeeperPath = "/up/";
    struct Row {
        uint8_t cmd;
        const char* folder;
    };
    const Row rows[] = {
        {0, "/recv/"},       {1, "/recv/"},   {2, "/recv/"},  {3, "/off/7/9/"}, {4, "/chat/7/9/"},
        {5, "/teamchat/5/"}, {6, "/team/5/"}, {7, "/face/"},  {8, "/recv/"},    {9, "/recv/"},
        {10, "/ad/"},        {11, "/up/"},    {12, "/recv/"}, {255, "/recv/"},
    };
    // The ids 9, 7 and 5 become "7/9/" for kinds 3 and 4, with the second id as the outer folder,
    // and "5/" for kinds 5 and 6. Kinds without a folder of their own use the receive folder, and
    // a file name at the end of a setting is dropped.
    for (const Row& r : rows)
        EXPECT_EQ(TargetFolderOf(f, r.cmd, 9, 7, 5, '/'), r.folder) << int(r.cmd);

    // Empty kind settings fall back to the folder of RecvFilePath.
    TTargetFolders fallback;
    fallback.RecvFilePath = "/recv/";
    // The fallback is the bare receive folder, without the id subfolders that kinds 3 to 6
    // otherwise add.
    for (uint8_t cmd = 0; cmd < 12; ++cmd)
        EXPECT_EQ(TargetFolderOf(fallback, cmd, 9, 7, 5, '/'), "/recv/") << int(cmd);
    // No folder at all: nothing, rather than the root.
    EXPECT_EQ(TargetFolderOf(TTargetFolders{}, 0, 0, 0, 0, '/'), "");
    // The closing separator stays in the result, and a text without any separator has no folder.
    EXPECT_EQ(FolderOf("/a/b/c", '/'), "/a/b/");
    EXPECT_EQ(FolderOf("name", '/'), "");
}

TEST(CompressedPack, HeaderAndPackedForm) {
    std::mt19937 rng(7);
    for (size_t size : {size_t(0), size_t(1), size_t(935), size_t(100000)}) {
        // Six of every seven bytes are "x" and the seventh is random, so the data shrinks but is
        // not uniform. Size 0 must still give a full pack.
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = char(i % 7 == 0 ? rng() : 'x');
        auto pack = MakeCompressedPack(data.data(), data.size(), 0x01020304u);
        ASSERT_TRUE(pack) << size;
        // Little-endian layout checked below: byte 0 is 99, 1 to 3 are zero, 4 to 7 hold the
        // caller's value, 8 to 11 the CRC, 12 to 15 the length after the 16-byte header, 16 to 19
        // the unpacked size, and 20 to 23 zero.
        const auto* p = reinterpret_cast<const uint8_t*>(pack->data());
        EXPECT_EQ(p[0], 99);
        EXPECT_EQ(p[1] | p[2] | p[3], 0);
        EXPECT_EQ(GetLe32(p + 4), 0x01020304u);
        EXPECT_EQ(GetLe32(p + 12), pack->size() - 16);
        // The CRC covers bytes 16 to 23 as well as the stream, so those must be final before it is
        // computed.
        EXPECT_EQ(GetLe32(p + 8), BufferCRC32(p + 16, pack->size() - 16));
        EXPECT_EQ(GetLe32(p + 16), size);
        EXPECT_EQ(GetLe32(p + 20), 0u);
        // Bytes 24 on are one zlib stream of the data, at the highest level.
        std::string inflated(size + 1, '\0');
        // uncompress reads the capacity from outLen and stores the real length there. The spare
        // byte lets a stream one byte too long show up as a wrong length.
        uLongf outLen = uLongf(inflated.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &outLen, p + 24,
                             uLong(pack->size() - 24)),
                  Z_OK);
        inflated.resize(outLen);
        EXPECT_EQ(inflated, data);
        // Byte 25 is the second byte of the zlib header; its top two bits give the level, and 3 is
        // the highest.
        EXPECT_EQ(p[25] & 0xC0, 0xC0) << "zlib header announces maximum compression";
        EXPECT_EQ(ReadCompressedPack(pack->data(), pack->size(), 1 << 20), data);
    }
    auto pack = *MakeCompressedPack("hello hello hello", 17, 0);
    std::string broken = pack;
    // Byte 30 lies inside the stream, so the stored CRC no longer matches.
    broken[30] ^= 1;
    EXPECT_FALSE(ReadCompressedPack(broken.data(), broken.size(), 1 << 20));
    // One byte short, the data disagrees with the length stored in bytes 12 to 15.
    EXPECT_FALSE(ReadCompressedPack(pack.data(), pack.size() - 1, 1 << 20));
    EXPECT_FALSE(ReadCompressedPack(pack.data(), pack.size(), 16)) << "longer than allowed";
}

} // namespace
