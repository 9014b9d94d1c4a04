#pragma once
// Whether the system resolves a name, asked with a time limit: Enter in the address bar must
// not hang on a slow name server.
#include <chrono>
#include <string_view>

namespace ovx {

// True when getaddrinfo answers with an address within `wait`; a late answer counts as none.
bool HostResolves(std::string_view host, std::chrono::milliseconds wait);

} // namespace ovx
