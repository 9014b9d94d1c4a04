#pragma once
// When a download asks the user even with "download without asking" on: files a desktop
// runs (launchers, scripts, programs), and a further download a site starts shortly after
// its last one (a page clicking download links by script, not the user). No Qt.
#include <cstdint>
#include <map>
#include <string>

namespace ovx {

// True for names whose extension a desktop runs: ".desktop", ".sh", ".AppImage", ".exe", ...
bool IsRunnableDownloadName(const std::string& name);

class TDownloadAsk {
public:
    explicit TDownloadAsk(uint32_t burstMs = 10000) : FBurstMs(burstMs) {}
    // A download of name from site starts at now: must the user be asked?
    bool MustAsk(const std::string& site, const std::string& name, uint32_t now);

private:
    uint32_t FBurstMs;
    std::map<std::string, uint32_t> FLast; // site → start of its last download
};

} // namespace ovx
