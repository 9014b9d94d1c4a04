#include "apps/ovxcat/CatOutput.h"

#include "transport/Un_PackProtocol.h"

#include <cstdio>
#include <mutex>

namespace ovx::cat {
std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

void Emit(bool json, const nlohmann::json& j, const std::string& plain) {
    std::lock_guard g(OutputLock());
    const std::string line =
        json ? j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : plain;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Addr(const std::string& ip, int port) {
    return ip + ":" + std::to_string(port);
}

bool SplitAddr(const std::string& text, std::string& ip, uint16_t& port) {
    const size_t c = text.rfind(':');
    if (c == std::string::npos) return false;
    ip = text.substr(0, c);
    uint32_t n = 0;
    if (!TryStrToIp(ip, n)) return false;
    const std::string p = text.substr(c + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(p);
    if (v < 1 || v > 65535) return false;
    port = uint16_t(v);
    return true;
}

} // namespace ovx::cat
