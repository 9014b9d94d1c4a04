#pragma once
// The receiving side's objects: one TRequest per incoming message, with the merger that
// acknowledges and places its packages, and the TResponse an application answers through.
#include "transport/Un_PackProtocol.h"
#include "transport/Un_Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovx {

class TP2PCore;

enum class TRequestStatus {
    reqRecvHead,
    reqRecing,
    reqRecvFin,
    reqResping,
    reqRespFin,
    reqTimeout,
    reqBreak
};

// Acknowledges every data package, writes its payload at its place, notices completion.
class TPackageMergerMachine {
public:
    TPackageMergerMachine(TP2PCore* SuperP2P, const TIpKey& sockAddr,
                          const TDataPackageHeader& packHeader, TStream* recvStream);
    // One package: acknowledge, record, report progress.
    void writePackage(const TDataPackage& dataPack, const uint8_t* data);
    // A refused message: answer with a receiver break.
    void writePackage(const TDataPackage& dataPack, TRequestStatus AStatus);
    // Counts the first n packages as held (resume).
    void MarkHeld(uint32_t n);

    const TDataPackageHeader& Header() const { return pHeader; }
    bool Finished() const { return pFinished; }
    uint32_t FirstMissing() const; // 0-based index, or packageCount when none
    void SetStream(TStream* s) { dataStream = s; }

    TIpKey srcSockAddr;
    uint32_t TaskID = 0;
    TIpKey IpKey;
    uint32_t recvPackCount = 0;
    uint32_t validPackCount = 0;
    uint32_t recvBeginTime = 0;
    uint32_t recvLostTime = 0;
    uint32_t packageCount = 0;

private:
    void SendBack(const TDataPackage& dataPack, uint8_t cmd, bool withNear);

    TP2PCore* SuperP2P;
    TDataPackageHeader pHeader;
    TStream* dataStream;
    std::vector<bool> pStructBuffer; // one bit per package: held
    bool pFinished = false;
};

class TRequest {
public:
    TRequest(TP2PCore* SuperP2P, const TIpKey& srcSockAddr, const TDataPackageHeader& header);
    ~TRequest();
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;

    void writePackage(const TDataPackage& dataPack, const uint8_t* data);
    void writePackage(const TDataPackage& dataPack, TRequestStatus AStatus);
    // UTF-8 text of an rtText message ("" for other kinds).
    std::string getString();
    // The receive stream, rewound; StreamSize is set from it.
    TStream* getStream();
    // Gives the request a receive stream; the first StartPos div 935 packages count as held.
    // The request deletes the stream on release when FreeStream is true.
    void setStream(TStream* dataStream, uint32_t StartPos);
    uint32_t getRecivedPackCount() const { return mergerPack->recvPackCount; }

    bool FreeStream() const { return autoStream; }
    void SetFreeStream(bool v) { autoStream = v; }
    uint32_t StreamSize() const { return iStreamSize; }
    uint32_t ClientID() const { return pClientId; }
    const std::string& Filename() const { return sfilename; }
    void SetFilename(const std::string& v) { sfilename = v; }
    // The kind of a transferred file (an ordinal of the file service's types).
    uint8_t FileCMD() const { return iFileCmd; }
    void SetFileCMD(uint8_t v) { iFileCmd = v; }
    uint32_t FileID() const { return iFileID; }
    void SetFileID(uint32_t v) { iFileID = v; }
    uint32_t FromID() const { return iFromID; }
    void SetFromID(uint32_t v) { iFromID = v; }
    uint32_t ToID() const { return iToID; }
    void SetToID(uint32_t v) { iToID = v; }
    uint32_t StartPos() const { return iStartPos; }
    void SetStartPos(uint32_t v) { iStartPos = v; }
    int64_t FileSize() const { return iFileSize; }
    void SetFileSize(int64_t v) { iFileSize = v; }
    const TDataPackageHeader& Header() const { return mergerPack->Header(); }
    TRequestType RequestType() const { return Header().requestType; }
    std::string ip() const { return IpToStr(mergerPack->IpKey.Ip); }
    uint16_t port() const { return mergerPack->IpKey.Port; }
    const TIpKey& SourceKey() const { return mergerPack->IpKey; }
    uint32_t LostTime() const { return mergerPack->recvLostTime; }
    bool HasStream() const { return pRecvStream != nullptr; }
    // From OnRecvBegin: the message is not taken (its first package is not acknowledged, so
    // the sender retries or times out), e.g. because its stream cannot be stored.
    void Refuse() { FRefused = true; }
    bool Refused() const { return FRefused; }
    // 247 when the message came through a relay; the sending end behind it.
    uint8_t PackType() const { return packType; }
    const TIpKey& TargetAddIn() const { return FTargetAddIn; }

private:
    friend class TSessionManager;
    uint32_t lastActiveTime = 0;
    bool autoStream = false;
    TStream* pRecvStream = nullptr;
    uint32_t iStreamSize = 0;
    std::unique_ptr<TPackageMergerMachine> mergerPack;
    uint32_t pClientId = 0;
    std::string sfilename;
    TRequestStatus reqStatus = TRequestStatus::reqRecvHead;
    uint8_t packType = 0;
    TIpKey FTargetAddIn;
    uint8_t iFileCmd = 0;
    uint32_t iFileID = 0, iFromID = 0, iToID = 0, iStartPos = 0;
    int64_t iFileSize = 0;
    bool FRefused = false;
    bool FCounted = false;   // counted among its source's incomplete messages
    uint64_t FHeldBytes = 0; // memory budget taken by its in-memory stream
    TP2PCore* SuperP2P;
};

// The acknowledgement (242, or 243 for CMD_FINISHED) of a package of a message already
// delivered: every package counts as held.
void AcknowledgeDelivered(TP2PCore* SuperP2P, const TIpKey& To, const TDataPackage& dataPack,
                          uint8_t cmd);

// Answers the sender of a message, through the same relay when it came through one.
class TResponse {
public:
    TResponse(TP2PCore* SuperP2P, std::string destIp, uint32_t destPort, uint8_t packType,
              const TIpKey& TargetAddIn);
    void writeString(const std::string& Data);
    // Always an rtFile message with task identifier ATaskID starting at AStartPos. On refusal
    // (inactive, empty, too large) the stream stays with the caller.
    void writeStream(std::unique_ptr<TStream>&& Data, uint32_t ATaskID, uint32_t AStartPos,
                     bool freeOnSendFinished);

    std::string destIp;
    uint32_t destPort;
    uint8_t packType;
    TIpKey TargetAddIn;
    std::string sFileName;

private:
    TP2PCore* SuperP2P;
};

} // namespace ovx
