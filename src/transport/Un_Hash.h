#pragma once
// Keyed tables with fixed bucket counts and chained buckets. A key added twice gets a second
// entry that shadows the first; enumeration runs bucket 0 upwards, each bucket newest first.
// None of the tables locks itself: owners guard them.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ovx {

// Hash of the key's UTF-16 code units: h = rotl(h, 2) xor unit. Decodes UTF-8 on the fly so
// no converted copy is made.
uint32_t StringHashUtf16(std::string_view key);

template <class K> struct THashItemT {
    THashItemT* Next = nullptr;
    K Key{};
    void* Value = nullptr;
    // The key's full hash, so a chain walk compares keys only when the hashes agree.
    uint32_t Hash = 0;
};

using THashItem = THashItemT<std::string>;
using TIntHashItem = THashItemT<uint32_t>;
// Called with a reference to a value leaving the table, so the hook can clear or replace it.
using TDeletionEvent = std::function<void(void*& Value)>;

template <class K, class KArg> class TKeyedHashList {
public:
    using Item = THashItemT<K>;

    explicit TKeyedHashList(uint32_t Size) : Buckets(Size < 1 ? 1 : Size, nullptr) {}
    virtual ~TKeyedHashList() { Clear(); }
    TKeyedHashList(const TKeyedHashList&) = delete;
    TKeyedHashList& operator=(const TKeyedHashList&) = delete;

    void Add(KArg Key, void* Value) {
        const uint32_t h = HashOf(Key);
        const uint32_t b = h % uint32_t(Buckets.size());
        Item* item = new Item{Buckets[b], K(Key), Value, h};
        Buckets[b] = item;
        Visible[item->Key] = item; // the newest entry shadows older ones
        if (!FHeader) FHeader = item;
        ++FCount;
    }

    void Remove(KArg Key) {
        const uint32_t h = HashOf(Key);
        Item** link = &Buckets[h % uint32_t(Buckets.size())];
        while (*link && !((*link)->Hash == h && (*link)->Key == Key))
            link = &(*link)->Next;
        Item* item = *link;
        if (!item) return;
        *link = item->Next;
        // An older entry with the same key, further down the chain, becomes visible again.
        Item* older = item->Next;
        while (older && !(older->Hash == h && older->Key == Key))
            older = older->Next;
        if (older)
            Visible[older->Key] = older;
        else
            Visible.erase(item->Key);
        if (FHeader == item) FHeader = item->Next;
        if (FCurrItem == item) FCurrItem = nullptr;
        Release(item);
        --FCount;
    }

    bool Modify(KArg Key, void* Value) {
        Item* item = Find(Key);
        if (!item) return false;
        if (OnDeletion) OnDeletion(item->Value);
        item->Value = Value;
        return true;
    }

    void* ValueOf(KArg Key) const {
        Item* item = Find(Key);
        return item ? item->Value : nullptr;
    }
    bool FindKey(KArg Key) const { return Find(Key) != nullptr; }

    void StartEnum() {
        FEnumIndex = 0;
        FCurrItem = nullptr;
    }
    bool EnumValue(K& Key, void*& Value) {
        Key = K{};
        Value = nullptr;
        if (FCurrItem) FCurrItem = FCurrItem->Next;
        while (!FCurrItem && FEnumIndex < Buckets.size())
            FCurrItem = Buckets[FEnumIndex++];
        if (!FCurrItem) return false;
        Key = FCurrItem->Key;
        Value = FCurrItem->Value;
        return true;
    }

    void Clear() {
        for (auto& head : Buckets) {
            while (head) {
                Item* item = head;
                head = item->Next;
                Release(item);
            }
        }
        Visible.clear();
        FCount = 0;
        FHeader = nullptr;
        FCurrItem = nullptr;
    }

    int Count() const { return FCount; }
    Item* Header() const { return FHeader; }
    uint32_t BucketCount() const { return uint32_t(Buckets.size()); }
    TDeletionEvent OnDeletion;

protected:
    virtual uint32_t HashOf(KArg Key) const = 0;
    uint32_t BucketOf(KArg Key) const { return HashOf(Key) % uint32_t(Buckets.size()); }

private:
    // Lookups go through an index of the visible entry per key, so long chains (a table
    // holding more keys than buckets) cost no more than a standard hash map.
    Item* Find(KArg Key) const {
        const auto it = Visible.find(Key);
        return it == Visible.end() ? nullptr : it->second;
    }
    void Release(Item* item) {
        if (OnDeletion) OnDeletion(item->Value);
        delete item;
    }

    struct TKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
        size_t operator()(uint32_t k) const { return std::hash<uint32_t>{}(k); }
    };
    std::vector<Item*> Buckets;
    std::unordered_map<K, Item*, TKeyHash, std::equal_to<>> Visible;
    uint32_t FEnumIndex = 0;
    Item* FCurrItem = nullptr;
    Item* FHeader = nullptr;
    int FCount = 0;
};

class TIntHashList final : public TKeyedHashList<uint32_t, uint32_t> {
public:
    using TKeyedHashList::TKeyedHashList;

protected:
    uint32_t HashOf(uint32_t Key) const override { return Key; }
};

class TStringHashList : public TKeyedHashList<std::string, std::string_view> {
public:
    using TKeyedHashList::TKeyedHashList;

protected:
    uint32_t HashOf(std::string_view Key) const override { return StringHashUtf16(Key); }
};

// A leaner 32-bit keyed table.
class TNumHashList {
public:
    struct TNumHashNode {
        TNumHashNode* Next = nullptr;
        uint32_t Key = 0;
        void* Value = nullptr;
    };
    using TOnNumHashDeleteNode = std::function<void(void* Value)>;
    using TEnumNodeProc = void (*)(uint32_t Key, void* Value, void* UserData);

    explicit TNumHashList(uint32_t Size) : Buckets(Size < 1 ? 1 : Size, nullptr) {}
    ~TNumHashList() { Clear(); }
    TNumHashList(const TNumHashList&) = delete;
    TNumHashList& operator=(const TNumHashList&) = delete;

    void Add(uint32_t Key, void* Value);
    bool Remove(uint32_t Key);
    bool Modify(uint32_t Key, void* Value);
    bool GetValue(uint32_t Key, void*& Value) const;
    void EnumNode(TEnumNodeProc Proc, void* UserData) const;
    void Clear();
    int Count() const { return FNodeCount; }
    TOnNumHashDeleteNode OnDeleteNode;

private:
    TNumHashNode* Find(uint32_t Key) const;
    std::vector<TNumHashNode*> Buckets;
    int FNodeCount = 0;
};

// A table that also keeps its items in insertion order.
class THashList {
public:
    struct THashListItem {
        THashListItem* Prior = nullptr;
        uint32_t Key = 0;
        void* Data = nullptr;
        THashListItem* Next = nullptr;
    };

    explicit THashList(uint32_t HashTableSize) : FIndex(HashTableSize) {}
    ~THashList() { Clear(); }
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    void Add(uint32_t Key, void* Value);
    bool Remove(uint32_t Key);
    bool Modify(uint32_t Key, void* Value);
    bool GetValue(uint32_t Key, void*& Value) const;
    void Clear();
    THashListItem* Header() const { return FHeader; }
    THashListItem* Tail() const { return FTail; }
    int Count() const { return FCount; }

private:
    TNumHashList FIndex;
    THashListItem* FHeader = nullptr;
    THashListItem* FTail = nullptr;
    int FCount = 0;
};

// A stack of pointers. Push/Pop/Peek take no lock; callers use Lock/Unlock.
class TThreadStack {
public:
    TThreadStack() = default;
    ~TThreadStack();
    TThreadStack(const TThreadStack&) = delete;
    TThreadStack& operator=(const TThreadStack&) = delete;

    void PushItem(void* Value) { FItems.push_back(Value); }
    bool PopItem(void*& Value);
    bool PeekItem(void*& Value) const;
    int ItemCount() const { return int(FItems.size()); }
    void Lock() { FCS.lock(); }
    void Unlock() { FCS.unlock(); }

private:
    std::recursive_mutex FCS;
    std::vector<void*> FItems;
};

} // namespace ovx
