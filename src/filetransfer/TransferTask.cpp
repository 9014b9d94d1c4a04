/*
 * Converts file offers to text and back, derives the keys that identify peers and tasks, and picks
 * the stored name and folder of a received file. ParseOffer and ParseOfferFileID both read numbers
 * through ParseOfferNumber, so they accept the same spellings. Bad input shows in the return
 * value: nullopt, false or an empty string. The free functions work on their arguments alone and
 * share no state.
 */
#include "filetransfer/TransferTask.h"

#include "filetransfer/Utf16Field.h"
#include "transport/Un_PackProtocol.h"

#include <charconv>

namespace ovx {

void TTransferTask::SetFileName(std::string_view Utf8) {
    StrToBuf(Utf8, FileName, sizeof(FileName));
}

std::string TTransferTask::GetFileName() const {
    return ReadUtf16Field(FileName, sizeof(FileName));
}

uint32_t PeerKeyOf(uint32_t Ip, uint16_t Port) {
    const uint32_t p = Port;
    // The upper half of ~p is all ones for a 16-bit port, so the port changes only the low 16 bits
    // of the key. Address 0x7F000001 with port 80 is combined with 0xFFFFFFAF and gives
    // 0x80FFFFAE.
    return Ip ^ ((p << 16) | ~p);
}

bool PeerKeyOf(std::string_view sIP, uint16_t Port, uint32_t& Key) {
    uint32_t ip = 0;
    if (!TryStrToIp(sIP, ip)) return false;
    Key = PeerKeyOf(ip, Port);
    return true;
}

std::string TaskKeyOf(uint32_t iPKey, uint32_t FileID) {
    // The underscore keeps pairs apart that would otherwise run together: "1_23" and "12_3".
    return std::to_string(iPKey) + "_" + std::to_string(FileID);
}

std::string FormatOffer(const TFileOffer& Offer) {
    return std::to_string(Offer.FileID) + "|" + std::to_string(Offer.FileCMD) + "|" +
           std::to_string(Offer.FromID) + "|" + std::to_string(Offer.ToID) + "|" +
           std::to_string(Offer.StartPos) + "|" + std::to_string(Offer.FileSize) + "|" +
           std::to_string(Offer.TeamID) + "|" + Offer.FileName;
}

std::optional<uint32_t> ParseOfferNumber(std::string_view Text) {
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus and, for an unsigned type,
    // no minus; "+-5" therefore fails below.
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
        negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), magnitude);
    if (ec != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
    // The value must fit a signed 64-bit integer; only its low 32 bits are kept.
    if (magnitude > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1)) return std::nullopt;
    // Unsigned subtraction wraps without undefined behaviour. "-1" becomes 4294967295 and
    // "4294967297" becomes 1.
    const uint64_t value = negative ? uint64_t(0) - magnitude : magnitude;
    return uint32_t(value);
}

std::optional<uint32_t> ParseOfferFileID(std::string_view Text) {
    const size_t bar = Text.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return ParseOfferNumber(Text.substr(0, bar));
}

std::optional<TFileOffer> ParseOffer(std::string_view Text) {
    uint32_t numbers[7];
    for (uint32_t& number : numbers) {
        const size_t bar = Text.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        auto value = ParseOfferNumber(Text.substr(0, bar));
        if (!value) return std::nullopt;
        number = *value;
        Text.remove_prefix(bar + 1);
    }
    TFileOffer offer;
    offer.FileID = numbers[0];
    offer.FileCMD = uint8_t(numbers[1]);
    offer.FromID = numbers[2];
    offer.ToID = numbers[3];
    offer.StartPos = numbers[4];
    offer.FileSize = numbers[5];
    offer.TeamID = numbers[6];
    // Only the first seven bars separate fields, so a name may contain bars itself:
    // "7|3|10|20|0|4096|0|a|b.txt" gives "a|b.txt". An empty name also parses.
    offer.FileName = std::string(Text);
    return offer;
}

std::string SafeLastName(std::string_view PeerName) {
    std::string name = ExtractLastName(PeerName);
    if (name.empty() || name == "." || name == "..") return {};
    // A name cut at a backslash can still hold a slash: "x\a/b" leaves "a/b", which would reach
    // into a subfolder.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
    return name;
}

std::string FolderOf(std::string_view Path, char Separator) {
    const size_t pos = Path.rfind(Separator);
    if (pos == std::string_view::npos) return {};
    return std::string(Path.substr(0, pos + 1));
}

std::string TargetFolderOf(const TTargetFolders& Folders, uint8_t FileCMD, uint32_t FromID,
                           uint32_t ToID, uint32_t TeamID, char Separator) {
    const std::string sep(1, Separator);
    // A kind's own setting, or RecvFilePath when that setting is empty.
    auto own = [&](const std::string& setting, const std::string& below) -> std::string {
        // The fallback leaves out the subfolders in below, so these files land directly in the
        // RecvFilePath folder.
        if (setting.empty()) return FolderOf(Folders.RecvFilePath, Separator);
        const std::string folder = FolderOf(setting, Separator);
        // A setting without any separator gives an empty result, not the fallback.
        if (folder.empty()) return {};
        return folder + below;
    };
    std::string folder;
    switch (TSendFileType(FileCMD)) {
    case TSendFileType::ftOfflineFile:
        folder =
            own(Folders.OfflineFilePath, std::to_string(ToID) + sep + std::to_string(FromID) + sep);
        break;
    case TSendFileType::ftChatTempFile:
        folder = own(Folders.ChatTempFilePath,
                     std::to_string(ToID) + sep + std::to_string(FromID) + sep);
        break;
    case TSendFileType::ftTeamChatFile:
        folder = own(Folders.TeamChatFilePath, std::to_string(TeamID) + sep);
        break;
    case TSendFileType::ftTeamFile:
        folder = own(Folders.TeamFilePath, std::to_string(TeamID) + sep);
        break;
    case TSendFileType::ftCustomFace:
        folder = own(Folders.CustomFacePath, {});
        break;
    case TSendFileType::ftAD:
        folder = own(Folders.ADFilePath, {});
        break;
    case TSendFileType::ftUpkeeper:
        folder = own(Folders.UpkeeperPath, {});
        break;
    default:
        // Kinds without a setting of their own end here, as do values above 11.
        folder = FolderOf(Folders.RecvFilePath, Separator);
        break;
    }
    if (!folder.empty() && folder.back() != Separator) folder += Separator;
    return folder;
}

} // namespace ovx
