/*
 * Checks the transport engine's building blocks: CRC-32 routines, session numbers, hash
 * containers, a small stack and the reference-counted block pool. The checksums and string hash
 * are compared with slow versions written out here, so a fault in the fast paths cannot hide in
 * both. The container tests pin down more than lookups: enumeration order, which entry a duplicate
 * key reaches, and when deletion hooks run. The pool test reads the bytes in front of a block
 * directly, so it depends on the header layout.
 */
#include "transport/Un_BlockMemoryMng.h"
#include "transport/Un_CRC.h"
#include "transport/Un_Hash.h"
#include "transport/Un_SessionID.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

using namespace ovx;

namespace {

// Bit-by-bit reference CRC-32, independent of the table code under test.
uint32_t ReferenceCrc32(const std::string& bytes) {
    // Reflected CRC-32: the low bit leaves first, and 0u - (c & 1) turns it into a mask of all
    // ones or all zeros, so the polynomial is applied without a branch.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(Crc, KnownVectors) {
    // BufferCRC32 returns the register before the final complement, so callers need ~ to get the
    // standard value: 0x352441C2 for "abc".
    EXPECT_EQ(BufferCRC32("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(~BufferCRC32("abc", 3), 0x352441C2u);
    EXPECT_EQ(BufferCRC32("abc", 0), 0u);
    EXPECT_EQ(~BufferCRC32("123456789", 9), 0xCBF43926u);
    // Every length around the 4-byte stride.
    std::string data;
    for (int i = 0; i < 23; ++i) {
        // The byte is added before the comparison, so lengths 1 to 23 are covered. Length 0 must
        // stay out: ~0 is 0xFFFFFFFF, while the reference gives 0.
        data.push_back(char(i * 37 + 1));
        EXPECT_EQ(~BufferCRC32(data.data(), data.size()), ReferenceCrc32(data)) << i;
    }
    // ASCII texts take a path of their own; texts with other characters are converted.
    for (const char* t : {"a", "{6F9619FF-8B86-D011-B42D-00C04FD430C8}", "\x7F\x01 ~",
                          "数学 and 科学", "abc\xC3\xA9",
                          "\xC3\xA9"
                          "abc"}) {
        // The checksum covers the UTF-16LE bytes, not the UTF-8 ones: "a" is summed as 61 00. The
        // last literal is split because "abc" would otherwise be read as more hex digits of the
        // escape.
        EXPECT_EQ(StringCRC32(t), ReferenceCrc32(Utf8ToUtf16LeBytes(t))) << t;
    }
    // No bytes: the complement of an empty register, as BufferCRC32 of nothing gives 0.
    EXPECT_EQ(StringCRC32(""), 0xFFFFFFFFu);
}

TEST(SessionId, StrictlyIncreasingAcrossThreads) {
    InitSessionID();
    uint32_t a = NewSessionID();
    uint32_t b = NewSessionID();
    EXPECT_GT(b, a);
    // One vector per thread, so the threads share only the session counter and need no lock here.
    // Order is checked within each thread, since values from different threads may interleave.
    std::vector<uint32_t> seen[4];
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] {
            for (int i = 0; i < 5000; ++i)
                s.push_back(NewSessionID());
        });
    // Joining first makes the vectors complete and safe to read from this thread.
    for (auto& t : threads)
        t.join();
    std::set<uint32_t> all;
    for (auto& s : seen) {
        for (size_t i = 1; i < s.size(); ++i)
            ASSERT_GT(s[i], s[i - 1]);
        all.insert(s.begin(), s.end());
    }
    EXPECT_EQ(all.size(), 20000u); // no value handed out twice
}

// Turns a number into a pointer-sized value for the containers to store; the result must not be
// dereferenced.
void* V(uintptr_t n) {
    return reinterpret_cast<void*>(n);
}

TEST(IntHashList, ShadowingRemoveAndHeader) {
    TIntHashList list(256);
    list.Add(7, V(1));
    // A repeated key adds a second entry rather than replacing the first. Lookup and Remove both
    // take the newest one, so each Remove uncovers the entry before it.
    list.Add(7, V(2));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ValueOf(7), V(2));
    ASSERT_NE(list.Header(), nullptr);
    EXPECT_EQ(list.Header()->Value, V(1)); // the first entry added stays the header
    list.Remove(7);
    EXPECT_EQ(list.ValueOf(7), V(1));
    EXPECT_EQ(list.Count(), 1);
    list.Remove(7);
    EXPECT_FALSE(list.FindKey(7));
    EXPECT_EQ(list.Header(), nullptr);
    list.Remove(7); // absent: nothing happens
    EXPECT_EQ(list.Count(), 0);

    // Header moves to the entry after it in its bucket: 3 and 259 share bucket 3.
    list.Add(3, V(3));
    list.Add(259, V(259));
    list.Add(4, V(4));
    EXPECT_EQ(list.Header()->Key, 3u);
    list.Remove(3);
    EXPECT_EQ(list.Header(), nullptr); // 3 was the oldest in its bucket: nothing follows it
    // A null header does not mean an empty list: 259 and 4 are still stored here. The next Add
    // fills the vacant header.
    list.Add(5, V(5));
    EXPECT_EQ(list.Header()->Key, 5u);
}

TEST(IntHashList, OneBucketEnumerationAndHooks) {
    // With a single bucket every key collides, so lookups and removals must walk the chain.
    TIntHashList list(1);
    std::vector<uintptr_t> deleted;
    list.OnDeletion = [&](void*& v) { deleted.push_back(reinterpret_cast<uintptr_t>(v)); };
    uint32_t key = 0;
    // Starts non-null to show that an enumeration that finds nothing clears the value.
    void* value = V(99);
    list.StartEnum();
    EXPECT_FALSE(list.EnumValue(key, value));
    EXPECT_EQ(value, nullptr);

    for (uint32_t k = 1; k <= 50; ++k)
        list.Add(k * 1000, V(k));
    for (uint32_t k = 1; k <= 50; ++k)
        EXPECT_EQ(list.ValueOf(k * 1000), V(k));
    list.StartEnum();
    std::vector<uint32_t> order;
    while (list.EnumValue(key, value))
        order.push_back(key);
    ASSERT_EQ(order.size(), 50u);
    EXPECT_EQ(order.front(), 50000u); // newest first within a bucket
    EXPECT_EQ(order.back(), 1000u);

    // Modify passes the replaced value, 1, to the hook, not the new 500. For an absent key it
    // returns false, adds nothing and leaves the hook uncalled.
    EXPECT_TRUE(list.Modify(1000, V(500)));
    EXPECT_FALSE(list.Modify(4, V(4)));
    EXPECT_EQ(deleted, std::vector<uintptr_t>{1});
    list.Remove(2000);
    EXPECT_EQ(deleted.back(), 2u);
    list.Clear();
    // One call from Modify, one from Remove and 49 from Clear make 51.
    EXPECT_EQ(deleted.size(), 51u);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Header(), nullptr);
}

TEST(IntHashList, EnumerationIsBucketOrder) {
    TIntHashList list(4);
    for (uint32_t k : {5u, 2u, 8u, 3u, 1u})
        list.Add(k, V(k));
    list.StartEnum();
    uint32_t key;
    void* value;
    std::vector<uint32_t> order;
    while (list.EnumValue(key, value))
        order.push_back(key);
    // Keys fall into buckets by remainder: 8 in 0, 5 and 1 in 1, 2 in 2, 3 in 3. Bucket 1 gives 1
    // before 5 because the newest entry comes first.
    EXPECT_EQ(order, (std::vector<uint32_t>{8, 1, 5, 2, 3}));
}

TEST(StringHashList, HashAndLookups) {
    // h = rotl(h, 2) xor unit over UTF-16 code units.
    // Long ASCII runs (the fast path) agree with the unit-by-unit rule.
    for (const std::string& key :
         {std::string(40, 'z'), std::string("12345_12345"),
          std::string("a\xE9\x94\xAE") + std::string(33, 'q') + "\xE9\x94\xAE"}) {
        // Each unit rotates the hash by two bits, so the 40-unit run carries bits round the 32-bit
        // word; a plain shift would lose them and pass only on short keys.
        uint32_t slow = 0;
        for (char16_t unit : Utf8ToUtf16(key))
            slow = ((slow << 2) | (slow >> 30)) ^ unit;
        EXPECT_EQ(StringHashUtf16(key), slow) << key;
    }
    // Worked through: 0x61 shifted by two is 0x184, and xor 0x62 gives 0x1E6.
    EXPECT_EQ(StringHashUtf16("ab"), (uint32_t('a') << 2) ^ 'b');
    uint32_t h = 0;
    for (char16_t u : Utf8ToUtf16("键_😀x"))
        h = ((h << 2) | (h >> 30)) ^ u;
    EXPECT_EQ(StringHashUtf16("键_😀x"), h);

    TStringHashList list(1000);
    list.Add("3232235796_17", V(1));
    list.Add("Key", V(2));
    EXPECT_EQ(list.ValueOf("3232235796_17"), V(1));
    EXPECT_EQ(list.ValueOf("key"), nullptr); // case-sensitive
    std::string key;
    void* value = V(1);
    list.StartEnum();
    int n = 0;
    while (list.EnumValue(key, value))
        ++n;
    EXPECT_EQ(n, 2);
    // The call that ends the enumeration also clears the key.
    EXPECT_TRUE(key.empty());
}

TEST(NumHashAndHashList, Semantics) {
    TNumHashList num(16);
    int deletes = 0;
    num.OnDeleteNode = [&](void*) { ++deletes; };
    // 1 and 17 share a bucket of the 16, which is why the enumeration below gives 17 first.
    num.Add(1, V(1));
    num.Add(17, V(17));
    EXPECT_TRUE(num.Modify(1, V(1))); // same value: no hook
    EXPECT_EQ(deletes, 0);
    EXPECT_TRUE(num.Modify(1, V(2)));
    EXPECT_EQ(deletes, 1);
    void* v;
    EXPECT_TRUE(num.GetValue(1, v));
    EXPECT_EQ(v, V(2));
    EXPECT_FALSE(num.Remove(3));
    std::vector<uint32_t> keys;
    // The callback has no captures, so the vector travels through the user pointer.
    num.EnumNode(
        [](uint32_t k, void*, void* u) { static_cast<std::vector<uint32_t>*>(u)->push_back(k); },
        &keys);
    EXPECT_EQ(keys, (std::vector<uint32_t>{17, 1}));

    THashList list(256);
    list.Add(10, V(1));
    list.Add(20, V(2));
    list.Add(30, V(3));
    list.Add(10, V(9)); // existing key: keeps its place
    EXPECT_EQ(list.Count(), 3);
    std::vector<std::pair<uint32_t, void*>> order;
    for (auto* i = list.Header(); i; i = i->Next)
        order.push_back({i->Key, i->Data});
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, void*>>{{10, V(9)}, {20, V(2)}, {30, V(3)}}));
    EXPECT_TRUE(list.Remove(20));
    // Removing the middle entry must join its neighbours in both directions.
    EXPECT_EQ(list.Header()->Next, list.Tail());
    EXPECT_EQ(list.Tail()->Prior, list.Header());
    EXPECT_TRUE(list.Remove(10));
    EXPECT_TRUE(list.Remove(30));
    EXPECT_EQ(list.Header(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_FALSE(list.Remove(30));

    TThreadStack stack;
    stack.PushItem(V(1));
    stack.PushItem(V(2));
    EXPECT_TRUE(stack.PeekItem(v));
    EXPECT_EQ(v, V(2));
    EXPECT_TRUE(stack.PopItem(v));
    EXPECT_EQ(v, V(2));
    EXPECT_EQ(stack.ItemCount(), 1);
}

TEST(BlockMemoryMng, ChunksStandAloneAndReferenceCounts) {
    TBlockMemoryMng pool(545, 1000);
    // The block size includes the header in front of the data, and as a multiple of four it gives
    // the int32 count the same alignment in every block of a chunk.
    EXPECT_EQ(pool.RealBlockSize(), 556);
    EXPECT_EQ(pool.Length(), 0u);
    auto* a = static_cast<uint8_t*>(pool.GetMemBlock(545));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.Length(), 1000u);
    EXPECT_EQ(pool.FreeCount(), 999);
    // The reference count sits eight bytes before the data and starts at 1. The byte at -4 is 0
    // for a pool block and 1 for an oversized one.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(a - 8), 1);
    EXPECT_EQ(a[-4], 0);
    for (int i = 0; i < 545; ++i)
        ASSERT_EQ(a[i], 0);
    // Dirties the whole block, so the zero check after reuse proves that the pool clears it.
    std::memset(a, 0x5A, 545);

    // One byte over the block size gets an allocation of its own, so the free count stays at 999.
    void* big = pool.GetMemBlock(546);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(big)[-4], 1);
    EXPECT_EQ(pool.FreeCount(), 999);
    pool.DecRef(big); // released (ASan would flag a leak or a double free)

    // IncRef raises the count to 2, so only the second DecRef returns the block.
    pool.IncRef(a);
    pool.DecRef(a);
    EXPECT_EQ(pool.FreeCount(), 999);
    pool.DecRef(a);
    EXPECT_EQ(pool.FreeCount(), 1000);
    pool.DecRef(a); // count already 0: nothing changes
    EXPECT_EQ(pool.FreeCount(), 1000);

    // The block comes back first and is zeroed on reuse.
    auto* again = static_cast<uint8_t*>(pool.GetMemBlock(10));
    EXPECT_EQ(again, a);
    for (int i = 0; i < 545; ++i)
        ASSERT_EQ(again[i], 0);

    // Blocks of one chunk are handed out from the last pushed downwards and never overlap.
    auto* next = static_cast<uint8_t*>(pool.GetMemBlock(1));
    EXPECT_EQ(again - next, 556);
}

TEST(BlockMemoryMng, GrowsChunkByChunk) {
    TBlockMemoryMng pool(16, 3);
    std::vector<void*> blocks;
    for (int i = 0; i < 7; ++i)
        blocks.push_back(pool.GetMemBlock(16));
    // Seven blocks at three per chunk need three chunks: nine blocks, two of them free.
    EXPECT_EQ(pool.Length(), 9u);
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), 7u);
    for (void* b : blocks)
        pool.DecRef(b);
    EXPECT_EQ(pool.FreeCount(), 9);
}

} // namespace
