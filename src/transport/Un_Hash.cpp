/*
 * Hashes UTF-8 text as UTF-16 units and provides containers for untyped pointers. TNumHashList
 * chains nodes in buckets by key modulo the bucket count. THashList links its items in insertion
 * order and finds them by key through FIndex, so the list and the index must change together.
 * TThreadStack pops the newest item first and takes no lock in doing so; the caller has to hold
 * one.
 */
#include "transport/Un_Hash.h"

namespace ovx {

uint32_t StringHashUtf16(std::string_view key) {
    uint32_t h = 0;
    // Rotates left by two bits, then mixes in one unit: for "AB", 0x41 becomes 0x104, and 0x104 ^
    // 0x42 gives 0x146.
    auto mix = [&h](uint32_t unit) { h = ((h << 2) | (h >> 30)) ^ unit; };
    const auto* p = reinterpret_cast<const uint8_t*>(key.data());
    const auto* end = p + key.size();
    while (p < end) {
        uint32_t c = *p;
        if (c < 0x80) {
            mix(c);
            ++p;
            continue;
        }
        // Multi-byte UTF-8 sequence; malformed bytes count as U+FFFD.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || end - p <= extra) {
            mix(0xFFFD);
            ++p;
            continue;
        }
        // Keeps the lead byte's payload: five, four or three bits for one, two or three
        // continuation bytes.
        uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok) {
            mix(0xFFFD);
            // Skips just the lead byte, so those after it are read afresh: E2 41 42 hashes as
            // U+FFFD, A, B.
            ++p;
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            mix(0xD800 | (cp >> 10));
            mix(0xDC00 | (cp & 0x3FF));
        } else {
            mix(cp);
        }
    }
    return h;
}

TNumHashList::TNumHashNode* TNumHashList::Find(uint32_t Key) const {
    for (TNumHashNode* n = Buckets[Key % Buckets.size()]; n; n = n->Next)
        if (n->Key == Key) return n;
    return nullptr;
}

// Does not look for an existing key: a duplicate goes in front and hides the older node until it
// is removed.
void TNumHashList::Add(uint32_t Key, void* Value) {
    auto& head = Buckets[Key % Buckets.size()];
    head = new TNumHashNode{head, Key, Value};
    ++FNodeCount;
}

bool TNumHashList::Remove(uint32_t Key) {
    // Holds the address of the pointer leading to the node, so unlinking a bucket's head needs no
    // special case.
    TNumHashNode** link = &Buckets[Key % Buckets.size()];
    while (*link && (*link)->Key != Key)
        link = &(*link)->Next;
    TNumHashNode* n = *link;
    if (!n) return false;
    *link = n->Next;
    if (OnDeleteNode) OnDeleteNode(n->Value);
    delete n;
    --FNodeCount;
    return true;
}

bool TNumHashList::Modify(uint32_t Key, void* Value) {
    TNumHashNode* n = Find(Key);
    if (!n) return false;
    // Storing the same pointer again must not report it to OnDeleteNode, as it stays in use.
    if (n->Value != Value) {
        if (OnDeleteNode) OnDeleteNode(n->Value);
        n->Value = Value;
    }
    return true;
}

bool TNumHashList::GetValue(uint32_t Key, void*& Value) const {
    TNumHashNode* n = Find(Key);
    if (!n) return false;
    Value = n->Value;
    return true;
}

void TNumHashList::EnumNode(TEnumNodeProc Proc, void* UserData) const {
    if (!Proc) return;
    // Next is read after Proc returns, so Proc must not remove the node it is given.
    for (TNumHashNode* head : Buckets)
        for (TNumHashNode* n = head; n; n = n->Next)
            Proc(n->Key, n->Value, UserData);
}

void TNumHashList::Clear() {
    for (auto& head : Buckets) {
        while (head) {
            TNumHashNode* n = head;
            head = n->Next;
            if (OnDeleteNode) OnDeleteNode(n->Value);
            delete n;
        }
    }
    FNodeCount = 0;
}

void THashList::Add(uint32_t Key, void* Value) {
    void* found = nullptr;
    if (FIndex.GetValue(Key, found)) {
        // An existing key keeps its place in the order.
        static_cast<THashListItem*>(found)->Data = Value;
        return;
    }
    auto* item = new THashListItem{FTail, Key, Value, nullptr};
    if (FTail)
        FTail->Next = item;
    else
        FHeader = item;
    FTail = item;
    FIndex.Add(Key, item);
    ++FCount;
}

bool THashList::Remove(uint32_t Key) {
    void* found = nullptr;
    if (!FIndex.GetValue(Key, found)) return false;
    FIndex.Remove(Key);
    auto* item = static_cast<THashListItem*>(found);
    if (item->Prior)
        item->Prior->Next = item->Next;
    else
        FHeader = item->Next;
    if (item->Next)
        item->Next->Prior = item->Prior;
    else
        FTail = item->Prior;
    delete item;
    --FCount;
    return true;
}

bool THashList::Modify(uint32_t Key, void* Value) {
    void* found = nullptr;
    if (!FIndex.GetValue(Key, found)) return false;
    static_cast<THashListItem*>(found)->Data = Value;
    return true;
}

bool THashList::GetValue(uint32_t Key, void*& Value) const {
    void* found = nullptr;
    if (!FIndex.GetValue(Key, found)) return false;
    Value = static_cast<THashListItem*>(found)->Data;
    return true;
}

void THashList::Clear() {
    // Emptied first, so the index holds no pointers to the items deleted below.
    FIndex.Clear();
    while (FHeader) {
        THashListItem* next = FHeader->Next;
        delete FHeader;
        FHeader = next;
    }
    FTail = nullptr;
    FCount = 0;
}

TThreadStack::~TThreadStack() {
    std::lock_guard g(FCS);
    FItems.clear();
}

bool TThreadStack::PopItem(void*& Value) {
    if (FItems.empty()) return false;
    Value = FItems.back();
    FItems.pop_back();
    return true;
}

// Leaves Value untouched when the stack is empty.
bool TThreadStack::PeekItem(void*& Value) const {
    if (FItems.empty()) return false;
    Value = FItems.back();
    return true;
}

} // namespace ovx
