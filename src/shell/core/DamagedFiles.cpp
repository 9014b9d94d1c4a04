#include "shell/core/DamagedFiles.h"

#include "shell/core/ShellTexts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace ovx {

std::string SetAsideDamagedFile(const std::string& path) {
    namespace fs = std::filesystem;
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::error_code ec;
    for (int n = 0; n < 100; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (fs::exists(target, ec)) continue;
        fs::rename(path, target, ec);
        return ec ? std::string() : target;
    }
    return {};
}

bool IsSetAsideName(const std::string& name) {
    return name.find(".damaged-") != std::string::npos;
}

std::string WriteFailureReason(int error) {
    if (error == ENOSPC || error == EDQUOT) return ShellMessage("sDiskFull");
    return error ? std::strerror(error) : std::string("unknown error");
}

} // namespace ovx
