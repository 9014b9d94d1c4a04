// Writes the seed corpus of every fuzz target from the real encoders, so each target starts
// from well-formed input of every kind: MakeSeeds DIR writes DIR/<target>/<name>.
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_ScriptEncoder.h"
#include "filetransfer/CompressedPack.h"
#include "transport/Un_PackProtocol.h"
#include "updater/UpdateMessages.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace ovx;

namespace {

std::string Root;

// Creates the target's folder when it is missing and replaces a seed of the same name, so a second
// run refreshes the corpus.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(Root + "/" + target);
    // Binary mode keeps "\r\n" pairs and zero bytes exactly as the encoders produced them.
    std::ofstream(Root + "/" + target + "/" + name, std::ios::binary) << bytes;
}

// The explicit length keeps zero bytes, at which a conversion from a plain C string would stop.
std::string Bytes(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// CRC carries the length of the whole datagram here, so callers pass head plus data. RealPackType
// equals CMD unless the caller overrides it.
TPackageType Type(uint8_t cmd, size_t length) {
    TPackageType t;
    t.CMD = cmd;
    t.CRC = uint16_t(length);
    t.RealPackType = cmd;
    return t;
}

// One buffer serves the packages in turn; each seed copies only its own encoded length, so
// leftovers of a longer predecessor stay out.
void Datagrams() {
    uint8_t buffer[MaxDatagramSize];
    const struct {
        const char* name;
        TRequestType type;
        uint32_t total;
        uint32_t position;
    } data[] = {{"data-text", TRequestType::rtText, 11, 0},
                {"data-stream-first", TRequestType::rtStream, 2000, 0},
                {"data-stream-last", TRequestType::rtStream, 2000, 1870},
                {"data-file", TRequestType::rtFile, 935, 0}};
    for (const auto& d : data) {
        TDataPackage p;
        // The record holds what is left after its position, capped at PackDataSize: position 1870
        // of 2000 leaves 130 bytes. DataSize must be set before the header, whose length is
        // derived from it.
        p.DataSize = uint16_t(std::min<uint32_t>(d.total - d.position, PackDataSize));
        p.Header.packType = Type(CMD_DATA, DataPackHeadSize + p.DataSize);
        p.Header.swHandle = 7;
        p.Header.GUID = 42;
        p.Header.requestType = d.type;
        p.Header.CountDataSize = d.total;
        // Records are numbered from one, so position 0 gives 1.
        p.SeqNo = uint8_t(d.position / PackDataSize + 1);
        p.swSize = 8;
        p.Position = d.position;
        for (size_t i = 0; i < p.DataSize; ++i)
            p.Data[i] = uint8_t('a' + i % 26);
        // Encode fills the buffer while the arguments are evaluated, before the body of Bytes
        // reads it, and returns the length to copy.
        Seed("fuzz_transport_datagram", d.name, Bytes(buffer, p.Encode(buffer)));
    }
    for (const auto& [name, cmd] :
         {std::pair{"back", CMD_BACK}, std::pair{"finished", CMD_FINISHED},
          std::pair{"recv-break", CMD_RECVBREAK}}) {
        TBackPackage b;
        b.packType = Type(cmd, BackPackSize);
        b.GUID = 42;
        b.swHandle = 7;
        b.Position = 935;
        b.NearPacks = {1, 2, 0, 0};
        b.Encode(buffer);
        Seed("fuzz_transport_datagram", name, Bytes(buffer, BackPackSize));
    }
    TBreakPackage k;
    k.packType = Type(CMD_SENDBREAK, BreakPackSize);
    k.GUID = 42;
    k.Encode(buffer);
    Seed("fuzz_transport_datagram", "send-break", Bytes(buffer, BreakPackSize));
    // A data package in relay form: the target address names the final receiver.
    TDataPackage relay;
    relay.DataSize = 5;
    relay.Header.packType = Type(CMD_RELAY, DataPackHeadSize + 5);
    // Type set both command fields to CMD_RELAY; this one goes back to CMD_DATA, so the outer
    // command asks for relaying while the payload is still marked as data.
    relay.Header.packType.RealPackType = CMD_DATA;
    relay.Header.packType.TargetAddrin = {0x0100007F, 9000};
    relay.Header.GUID = 43;
    relay.Header.CountDataSize = 5;
    relay.SeqNo = 1;
    relay.swSize = 1;
    Seed("fuzz_transport_datagram", "relay", Bytes(buffer, relay.Encode(buffer)));
}

void Containers() {
    TCopy2Files pack;
    pack.CopyFromStream("RenderCode.dat", "", EncodeScript("var LXLatexEngine = {};\r\n"), 0);
    pack.CopyFromStream("page.htm", "", "<p>x</p>", 0);
    TDoc2Files paper;
    paper.CopyFromStream("Body.txt", "", "text\r\n", 0);
    paper.CopyFromStream("Rule.txt", "", "7\r\n", 0);
    paper.CopyFromStream("9.mp3", "", "sound", 1);
    const std::string packedPaper = paper.WriteToStream(1, 4242, 1, true, "", "Rule.txt");
    // The first byte picks the reader.
    Seed("ovx_fuzz_containers", "paper-file", std::string(1, '\0') + packedPaper);
    // A literal works as the prefix only for non-zero selectors; a zero byte would end it at once,
    // which is why the first seed builds its prefix with a count.
    Seed("ovx_fuzz_containers", "pack-content", "\x01" + UnpackContent(pack.WriteToStream()));
    Seed("ovx_fuzz_containers", "paper-content", "\x02" + UnpackContent(packedPaper));
    Seed("ovx_fuzz_containers", "packed", "\x03" + pack.WriteToStream());
    Seed("ovx_fuzz_containers", "script", "\x04" + EncodeScript("alert(\"<b>\");\r\n"));
}

// The two text offers have eight fields separated by "|" with the name last: one name is
// non-ASCII, the other has a folder and a blank.
void Offers() {
    Seed("ovx_fuzz_offers", "file", "1001|0|10001|20002|0|300000|0|试卷.sep");
    Seed("ovx_fuzz_offers", "resume", "1002|3|10001|20002|4096|300000|77|sub/a b.bmp");
    const std::string body = "compressed pack body";
    // If packing gives nothing, the seed is an empty file and the run goes on.
    Seed("ovx_fuzz_offers", "pack", MakeCompressedPack(body.data(), body.size(), 1).value_or(""));
}

void Updates() {
    // Version is a number under Pattern=1 here and a date with time under Pattern=0 in the next
    // seed.
    Seed("ovx_fuzz_update", "description",
         "[Config]\r\nPattern=1\r\nVersion=6\r\nFirstKill=Orbivex.exe\r\n[Run]\r\nRun1=Orbivex\r\n"
         "[Files]\r\nOrbivex=Orbivex\r\nSkin\\Blue\\a.bmp=a.bmp\r\nlib/data.bin=data.bin\r\n");
    Seed("ovx_fuzz_update", "description-by-date",
         "[Config]\r\nPattern=0\r\nVersion=2026-12-14 10:30\r\n[Files]\r\na.txt=a.txt\r\n");
    Seed("ovx_fuzz_update", "file-request", BuildFileRequest("Orbivex", "Upkeeper.ini", 5));
}

void Profiles() {
    Seed("ovx_fuzz_profile", "config-ini",
         "[Setting]\r\nNoImage=0\r\nDirCloseForm=1\r\nFormWidth=900\r\n[UpdateConfig]\r\n"
         "IP=127.0.0.1\r\nPort=9002\r\nVersion=5\r\n[URL]\r\nexample.org=Webkit\r\n");
    Seed("ovx_fuzz_profile", "utf16-bom", std::string("\xff\xfe[\0S\0]\0\r\0\n\0k\0=\0v\0", 20));
    Seed("ovx_fuzz_profile", "config-xml",
         "<?xml version=\"1.0\"?><Config><SkinName Value=\"Default\"/>"
         "<UIMainColor Value=\"$00FF8000\"/><AlphaBendValue Value=\"255\"/></Config>");
}

} // namespace

// Without exactly one argument it returns 2 before anything is written; Root must be set before
// the first seed function runs.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Root = argv[1];
    Datagrams();
    Containers();
    Offers();
    Updates();
    Profiles();
    return 0;
}
