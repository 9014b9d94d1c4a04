#pragma once
// Output and address helpers shared by ovxcat's commands. All lines go through Emit, so
// events from different threads and commands never interleave on stdout.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace ovx::cat {

// Held while writing any output line (stdout events, the stderr progress bar).
std::mutex& OutputLock();
// One line: the JSON object with --json, the plain text otherwise.
void Emit(bool json, const nlohmann::json& j, const std::string& plain);
std::string Addr(const std::string& ip, int port);
// "IP:PORT" with a dotted IPv4 address and a decimal port 1..65535.
bool SplitAddr(const std::string& text, std::string& ip, uint16_t& port);

} // namespace ovx::cat
