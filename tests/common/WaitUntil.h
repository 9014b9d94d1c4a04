#pragma once
// Polls a condition that another thread or process makes true.
#include <chrono>
#include <thread>

namespace ovx::test {

// True as soon as done() holds; false if it still does not once `limit` has passed.
template <class F>
bool WaitUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace ovx::test
