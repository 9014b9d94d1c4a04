/*
 * Receives a message package by package and answers its sender. TRequest passes each package to
 * its merger, which acknowledges it, writes the payload at its place in the stream and signals
 * completion once all are held. AcknowledgeDelivered gives such answers for an already delivered
 * message without needing a merger. A request starts without a stream, so setStream has to come
 * before the first payload: without one the merger marks packages as held but stores nothing.
 * TResponse sends replies through the core, by relay if its packType says so.
 */
#include "transport/Un_Request.h"

#include "platform/CodePage.h"
#include "platform/Trace.h"
#include "transport/Un_P2PCore.h"

#include <cmath>
#include <fmt/printf.h>
#include <stdexcept>

namespace ovx {

TPackageMergerMachine::TPackageMergerMachine(TP2PCore* SuperP2P_, const TIpKey& sockAddr,
                                             const TDataPackageHeader& packHeader,
                                             TStream* recvStream)
    : srcSockAddr(sockAddr), IpKey(sockAddr), SuperP2P(SuperP2P_), pHeader(packHeader),
      dataStream(recvStream) {
    // Rounds up: 1000 bytes need two packages, of 935 and 65 bytes. An empty message has none, so
    // writePackage then rejects every position.
    packageCount = PackageCountOf(pHeader.CountDataSize);
    pStructBuffer.assign(packageCount, false);
    recvBeginTime = SuperP2P->Now();
}

uint32_t TPackageMergerMachine::FirstMissing() const {
    for (uint32_t i = 0; i < packageCount; ++i)
        if (!pStructBuffer[i]) return i;
    return packageCount;
}

void TPackageMergerMachine::MarkHeld(uint32_t n) {
    if (n <= packageCount)
        for (uint32_t i = 0; i < n; ++i)
            pStructBuffer[i] = true;
    // Replaces both counters instead of adding to them, so this belongs before the first package
    // is recorded.
    recvPackCount = validPackCount = n;
}

namespace {

// The answer to a data package: relayed back the way the package came, for its message.
TBackPackage BackFor(const TDataPackage& dataPack, uint8_t cmd) {
    TBackPackage b;
    // For a relayed package the outer CMD stays CMD_RELAY and the real answer travels in
    // RealPackType.
    if (dataPack.Header.packType.RealPackType == CMD_RELAY) {
        b.packType.CMD = CMD_RELAY;
        b.packType.RealPackType = cmd;
        b.packType.TargetAddrin = dataPack.Header.packType.TargetAddrin;
    } else {
        b.packType.CMD = cmd;
    }
    b.packType.CRC = BackPackSize;
    b.packType.Version = 1;
    b.GUID = dataPack.Header.GUID;
    return b;
}

void SendBackPackage(TP2PCore* SuperP2P, const TIpKey& To, const TBackPackage& b) {
    uint8_t wire[BackPackSize];
    b.Encode(wire);
    ++SuperP2P->Counters.BacksSent;
    SuperP2P->Output(To, wire, BackPackSize);
}

} // namespace

void TPackageMergerMachine::SendBack(const TDataPackage& dataPack, uint8_t cmd, bool withNear) {
    TBackPackage b = BackFor(dataPack, cmd);
    if (withNear) {
        b.swHandle = dataPack.Header.swHandle;
        b.Position = dataPack.Position;
        uint32_t P = dataPack.Position;
        // Positions count from 1 and the bitmap from 0, so P = 5 reports packages 4, 3, 2 and 1
        // from indexes 3 down to 0. A lower P has fewer than four predecessors, and NearPacks
        // stays zero.
        if (P >= 5)
            for (uint32_t k = 0; k < 4; ++k)
                b.NearPacks[k] = pStructBuffer[P - 2 - k] ? 1 : 0;
    }
    SendBackPackage(SuperP2P, srcSockAddr, b);
}

void AcknowledgeDelivered(TP2PCore* SuperP2P, const TIpKey& To, const TDataPackage& dataPack,
                          uint8_t cmd) {
    TBackPackage b = BackFor(dataPack, cmd);
    b.swHandle = dataPack.Header.swHandle;
    b.Position = dataPack.Position;
    // Keeps the same threshold as SendBack, but needs no bitmap because all earlier packages have
    // arrived.
    if (dataPack.Position >= 5) b.NearPacks = {1, 1, 1, 1};
    SendBackPackage(SuperP2P, To, b);
}

void TPackageMergerMachine::writePackage(const TDataPackage& dataPack, const uint8_t* data) {
    // A finished merger answers nothing more, not even late copies.
    if (pFinished) return;
    uint32_t P = dataPack.Position;
    if (P == 0 || P > packageCount) {
        WriteLog("TPackageMergerMachine.writePackage",
                 fmt::sprintf("数据包位置溢出 DataSize=%d, Position=%d", pHeader.CountDataSize,
                              int64_t(int64_t(P) - 1) * int64_t(PackDataSize)));
        return;
    }
    // A package whose size disagrees with its place would write outside the message.
    if (dataPack.DataSize != PackageDataSizeOf(pHeader.CountDataSize, P)) return;
    // Counts duplicates too, while validPackCount counts each package once.
    ++recvPackCount;
    // Acknowledge before recording, so NearPacks never reports the package itself.
    SendBack(dataPack, CMD_BACK, true);
    // A duplicate has been acknowledged again above, in case the first answer was lost, but is not
    // written a second time.
    if (!pStructBuffer[P - 1]) {
        pStructBuffer[P - 1] = true;
        ++validPackCount;
        // A stream that cannot take the bytes (disk full, no memory) must not let the message
        // complete with a hole in it: the request is dropped as on any handling error.
        if (dataStream && dataStream->WriteAt(int64_t(P - 1) * int64_t(PackDataSize), data,
                                              dataPack.DataSize) != dataPack.DataSize)
            throw std::runtime_error("stream write failed");
        if (validPackCount >= packageCount) {
            pFinished = true;
            // Holds the whole receiving time in milliseconds, measured from the merger's
            // construction.
            recvLostTime = SuperP2P->Now() - recvBeginTime;
            // The completing package thus gets two answers, CMD_BACK first and then CMD_FINISHED.
            SendBack(dataPack, CMD_FINISHED, true);
        }
    }
    // Reports at completion and while the count stands at a multiple of ten, so a duplicate
    // arriving at that moment repeats the report.
    if ((pFinished || validPackCount % 10 == 0) && SuperP2P->OnRecvProgress) {
        int64_t ByteCount = int64_t(validPackCount) * int64_t(PackDataSize);
        uint32_t ms = SuperP2P->Now() - recvBeginTime;
        // No measurable time counts as one second, which avoids a division by zero.
        double seconds = ms == 0 ? 1.0 : ms / 1000.0;
        uint32_t rate = uint32_t(std::llround(double(ByteCount) / seconds));
        float progress =
            pHeader.CountDataSize ? float(double(ByteCount) / pHeader.CountDataSize) : 1.0f;
        // Progress is only reported: queued sends may stay queued.
        SuperP2P->OnRecvProgress(pHeader.GUID, TaskID, progress, rate, rate, ByteCount);
    }
}

void TPackageMergerMachine::writePackage(const TDataPackage& dataPack, TRequestStatus) {
    if (pFinished) return;
    // The status argument is not used; the break identifies the message by GUID alone, with handle
    // and position left zero.
    SendBack(dataPack, CMD_RECVBREAK, false);
}

TRequest::TRequest(TP2PCore* SuperP2P_, const TIpKey& srcSockAddr, const TDataPackageHeader& header)
    : SuperP2P(SuperP2P_) {
    lastActiveTime = SuperP2P->Now();
    mergerPack = std::make_unique<TPackageMergerMachine>(SuperP2P, srcSockAddr, header, nullptr);
}

TRequest::~TRequest() {
    // Without autoStream the stream belongs to whoever supplied it and outlives the request.
    if (autoStream) delete pRecvStream;
}

void TRequest::writePackage(const TDataPackage& dataPack, const uint8_t* data) {
    // Set before the merger judges the package, so duplicates and rejected packages also count as
    // activity.
    lastActiveTime = SuperP2P->Now();
    mergerPack->writePackage(dataPack, data);
}

void TRequest::writePackage(const TDataPackage& dataPack, TRequestStatus AStatus) {
    lastActiveTime = SuperP2P->Now();
    mergerPack->writePackage(dataPack, AStatus);
}

std::string TRequest::getString() {
    if (RequestType() != TRequestType::rtText || !pRecvStream) return {};
    int64_t size = pRecvStream->Size();
    // Rounds down to whole UTF-16 code units: 7 stored bytes yield 6.
    std::string bytes(size_t(size / 2 * 2), '\0');
    pRecvStream->ReadAt(0, bytes.data(), int64_t(bytes.size()));
    return Utf16LeBytesToUtf8(bytes.data(), bytes.size());
}

TStream* TRequest::getStream() {
    if (!pRecvStream) return nullptr;
    pRecvStream->SetPosition(0);
    iStreamSize = uint32_t(pRecvStream->Size());
    return pRecvStream;
}

void TRequest::setStream(TStream* dataStream, uint32_t StartPos) {
    // The comparison keeps a stream that is handed in again from being deleted while still in use.
    // The merger holds its own plain pointer, so it has to be switched along with this one.
    if (autoStream && pRecvStream && pRecvStream != dataStream) delete pRecvStream;
    pRecvStream = dataStream;
    mergerPack->SetStream(dataStream);
    // Only whole packages count: a StartPos of 2000 marks two as held, and the 130 bytes beyond
    // 1870 are received again.
    mergerPack->MarkHeld(StartPos / PackDataSize);
}

TResponse::TResponse(TP2PCore* SuperP2P_, std::string destIp_, uint32_t destPort_,
                     uint8_t packType_, const TIpKey& TargetAddIn_)
    : destIp(std::move(destIp_)), destPort(destPort_), packType(packType_),
      TargetAddIn(TargetAddIn_), SuperP2P(SuperP2P_) {}

void TResponse::writeString(const std::string& Data) {
    if (packType == CMD_RELAY)
        SuperP2P->SendString(destIp, uint16_t(destPort), TargetAddIn, Data);
    else
        SuperP2P->SendString(destIp, uint16_t(destPort), Data);
}

void TResponse::writeStream(std::unique_ptr<TStream>&& Data, uint32_t ATaskID, uint32_t AStartPos,
                            bool freeOnSendFinished) {
    // Data is a reference, so std::move transfers nothing by itself; the stream leaves the caller
    // only if SendStream takes it.
    if (packType == CMD_RELAY)
        SuperP2P->SendStream(destIp, uint16_t(destPort), TargetAddIn, std::move(Data), AStartPos,
                             ATaskID, TRequestType::rtFile, freeOnSendFinished);
    else
        SuperP2P->SendStream(destIp, uint16_t(destPort), std::move(Data), AStartPos, ATaskID,
                             TRequestType::rtFile, freeOnSendFinished);
}

} // namespace ovx
