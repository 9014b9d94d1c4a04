/*
 * Hands out reference-counted memory blocks, recycling fixed-size ones through a free list and
 * going to malloc for larger requests. GetMemBlock returns the address just past the header;
 * IncRef and DecRef step back from it to reach the count. When the count drops to zero, the
 * stand-alone flag decides whether the block is freed or goes back to the list. One mutex guards
 * the counts and the list.
 */
#include "transport/Un_BlockMemoryMng.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ovx {

namespace {
int32_t& RefCount(uint8_t* block) {
    return *reinterpret_cast<int32_t*>(block);
}
uint8_t& StandAlone(uint8_t* block) {
    return block[4];
}
uint8_t* BlockOf(void* p) {
    return static_cast<uint8_t*>(p) - TBlockMemoryMng::HeaderSize;
}
} // namespace

// The real size adds the header and rounds up to a multiple of four: 1500 becomes 1511 / 4 * 4 =
// 1508.
TBlockMemoryMng::TBlockMemoryMng(uint32_t ABlockSize, int ACountBlock)
    : FBlockSize(ABlockSize), FRealBlockSize(int((ABlockSize + 8 + 3) / 4 * 4)),
      FCountBlock(ACountBlock < 1 ? 1 : ACountBlock) {}

TBlockMemoryMng::~TBlockMemoryMng() {
    std::lock_guard g(FCS);
    FFreeNode.Lock();
    void* v;
    while (FFreeNode.PopItem(v)) {
    }
    FFreeNode.Unlock();
    FBigBlocks.clear();
}

void* TBlockMemoryMng::GetMemBlock(uint32_t ASize) {
    if (ASize > FBlockSize) {
        // Stand-alone: its own allocation, content not cleared.
        auto* block = static_cast<uint8_t*>(std::malloc(size_t(ASize) + HeaderSize));
        if (!block) return nullptr;
        std::memset(block, 0, HeaderSize);
        RefCount(block) = 1;
        StandAlone(block) = 1;
        return block + HeaderSize;
    }
    std::lock_guard g(FCS);
    if (FFreeNode.ItemCount() == 0) {
        size_t bytes = size_t(FRealBlockSize) * size_t(FCountBlock);
        std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[bytes]());
        if (!chunk) return nullptr;
        for (int i = 0; i < FCountBlock; ++i)
            FFreeNode.PushItem(chunk.get() + size_t(i) * size_t(FRealBlockSize));
        FBigBlocks.push_back(std::move(chunk));
        FLength += uint32_t(FCountBlock);
    }
    void* v = nullptr;
    FFreeNode.PopItem(v);
    auto* block = static_cast<uint8_t*>(v);
    // Clears the last user's data and the stand-alone flag too, so DecRef sends the block back to
    // the list.
    std::memset(block, 0, size_t(FRealBlockSize));
    RefCount(block) = 1;
    return block + HeaderSize;
}

void TBlockMemoryMng::IncRef(void* APointer) {
    if (!APointer) return;
    std::lock_guard g(FCS);
    ++RefCount(BlockOf(APointer));
}

void TBlockMemoryMng::DecRef(void* APointer) {
    if (!APointer) return;
    std::lock_guard g(FCS);
    uint8_t* block = BlockOf(APointer);
    // A pooled block keeps its zero count while on the free list, so releasing it again there does
    // not list it twice.
    if (RefCount(block) <= 0) return;
    if (--RefCount(block) > 0) return;
    if (StandAlone(block))
        std::free(block);
    else
        FFreeNode.PushItem(block);
}

} // namespace ovx
