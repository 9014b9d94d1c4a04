#include "shell/core/HostLookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <thread>

namespace ovx {

bool HostResolves(std::string_view host, std::chrono::milliseconds wait) {
    struct TAnswer {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false, Found = false;
    };
    auto answer = std::make_shared<TAnswer>();
    // getaddrinfo cannot be cancelled: a lookup that outlives the wait finishes on its own
    // thread and only touches the answer it shares.
    std::thread([answer, name = std::string(host)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const bool found = getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0 && list;
        if (list) freeaddrinfo(list);
        std::lock_guard lock(answer->Lock);
        answer->Finished = true;
        answer->Found = found;
        answer->Done.notify_all();
    }).detach();
    std::unique_lock lock(answer->Lock);
    answer->Done.wait_for(lock, wait, [&] { return answer->Finished; });
    return answer->Found;
}

} // namespace ovx
