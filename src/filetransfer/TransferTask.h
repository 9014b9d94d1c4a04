#pragma once
// The records and rules of the file conversation that need no endpoint: the kinds of files,
// the task record, task keys, the offer text and the choice of the target folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// Kind of a transferred file; offers carry the ordinal. Any 8-bit value may arrive, the
// unnamed ones are stored like ftFile.
enum class TSendFileType : uint8_t {
    ftFile = 0,
    ftPicture = 1,
    ftShareFile = 2,
    ftOfflineFile = 3,
    ftChatTempFile = 4,
    ftTeamChatFile = 5,
    ftTeamFile = 6,
    ftCustomFace = 7,
    ftSongs = 8,
    ftBigPack = 9,
    ftAD = 10,
    ftUpkeeper = 11,
};

// One registered file (send task) or accepted offer (receive task). Packed, as kept in the
// task pools.
#pragma pack(push, 1)
struct TTransferTask {
    uint32_t iPKey = 0;
    uint32_t FileID = 0;
    uint8_t FileCMD = 0;
    uint8_t FileName[512] = {}; // 256 UTF-16LE code units, zero-filled
    uint32_t FromID = 0;
    uint32_t ToID = 0;
    uint32_t StartPos = 0;
    uint32_t FileSize = 0; // receive tasks only
    uint32_t TeamID = 0;   // receive tasks only
    uint32_t CreateTick = 0;

    void SetFileName(std::string_view Utf8);
    std::string GetFileName() const;
};
#pragma pack(pop)
static_assert(sizeof(TTransferTask) == 545);

// Key of a peer's address: A xor ((P shl 16) or (not P)) in 32 bits.
uint32_t PeerKeyOf(uint32_t Ip, uint16_t Port);
// False when sIP is not a dotted IPv4 address.
bool PeerKeyOf(std::string_view sIP, uint16_t Port, uint32_t& Key);
// "<iPKey>_<FileID>", both unsigned decimals.
std::string TaskKeyOf(uint32_t iPKey, uint32_t FileID);

// The eight fields of an offer.
struct TFileOffer {
    uint32_t FileID = 0;
    uint8_t FileCMD = 0;
    uint32_t FromID = 0;
    uint32_t ToID = 0;
    uint32_t StartPos = 0;
    uint32_t FileSize = 0;
    uint32_t TeamID = 0;
    std::string FileName; // everything after the seventh "|"
};

// "FileID|FileCMD|FromID|ToID|StartPos|FileSize|TeamID|FileName".
std::string FormatOffer(const TFileOffer& Offer);
// A 64-bit decimal integer (optional sign) kept to its low 32 bits; nullopt when the text
// is not one.
std::optional<uint32_t> ParseOfferNumber(std::string_view Text);
// The text before the first "|" as a number (the FileID); nullopt when malformed.
std::optional<uint32_t> ParseOfferFileID(std::string_view Text);
// nullopt when a field is missing or not a number.
std::optional<TFileOffer> ParseOffer(std::string_view Text);

// The part of a name a peer sent that is used as the stored file name (after the last "\",
// or the last "/" when there is no "\"), or "" when that part could name anything but a
// plain file inside the target folder: empty, ".", "..", or containing "/" or a NUL.
std::string SafeLastName(std::string_view PeerName);

// The part of a path up to and including its last Separator ("" when it has none).
std::string FolderOf(std::string_view Path, char Separator);

// The folder settings by kind.
struct TTargetFolders {
    std::string RecvFilePath, OfflineFilePath, ChatTempFilePath, TeamChatFilePath, TeamFilePath,
        CustomFacePath, ADFilePath, UpkeeperPath;
};
// The target folder of a receive task, ending with Separator ("" when the folder of
// RecvFilePath it falls back to is empty).
std::string TargetFolderOf(const TTargetFolders& Folders, uint8_t FileCMD, uint32_t FromID,
                           uint32_t ToID, uint32_t TeamID, char Separator);

} // namespace ovx
