#pragma once
// A reference-counted pool of fixed-size blocks cut from chunks. Every block carries an 8-byte
// header before the address handed out: a 32-bit reference count, a stand-alone flag and three
// filler bytes. Requests larger than the block size get a stand-alone block of their own.
#include "transport/Un_Hash.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ovx {

class TBlockMemoryMng {
public:
    TBlockMemoryMng(uint32_t ABlockSize, int ACountBlock);
    ~TBlockMemoryMng();
    TBlockMemoryMng(const TBlockMemoryMng&) = delete;
    TBlockMemoryMng& operator=(const TBlockMemoryMng&) = delete;

    // A block of at least ASize bytes with reference count 1 (pooled blocks zero-filled);
    // nullptr when no memory could be had.
    void* GetMemBlock(uint32_t ASize);
    void IncRef(void* APointer);
    void DecRef(void* APointer);
    void Lock() { FCS.lock(); }
    void Unlock() { FCS.unlock(); }
    int FreeCount() const { return FFreeNode.ItemCount(); }
    uint32_t Length() const { return FLength; }
    uint32_t BlockSize() const { return FBlockSize; }
    int RealBlockSize() const { return FRealBlockSize; }

    static constexpr int HeaderSize = 8;

private:
    std::recursive_mutex FCS;
    std::vector<std::unique_ptr<uint8_t[]>> FBigBlocks;
    TThreadStack FFreeNode;
    uint32_t FBlockSize;
    int FRealBlockSize;
    uint32_t FLength = 0;
    int FCountBlock;
};

} // namespace ovx
