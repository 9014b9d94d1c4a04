/*
 * Recycles package records under one lock: Take hands out the most recently returned spare and
 * Give refills the list, while new records are made and surplus ones released outside the lock.
 */
#include "transport/Un_PackRecordPool.h"

namespace ovx {

std::unique_ptr<TSlideWindowPack> TPackRecordPool::Take() {
    {
        std::lock_guard g(FLock);
        if (!FSpare.empty()) {
            // A reused record keeps its old contents, whereas a newly made one is zeroed.
            auto p = std::move(FSpare.back());
            FSpare.pop_back();
            return p;
        }
    }
    return std::make_unique<TSlideWindowPack>();
}

void TPackRecordPool::Give(std::vector<std::unique_ptr<TSlideWindowPack>>& Records) {
    {
        std::lock_guard g(FLock);
        while (!Records.empty() && FSpare.size() < FMaxSpare) {
            FSpare.push_back(std::move(Records.back()));
            Records.pop_back();
        }
    }
    Records.clear(); // beyond the limit: released, outside the lock
}

size_t TPackRecordPool::SpareCount() {
    std::lock_guard g(FLock);
    return FSpare.size();
}

} // namespace ovx
