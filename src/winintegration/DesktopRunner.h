#pragma once
// Runs a desktop helper program (xdg-settings, xdg-mime) with its arguments as they are (no
// shell) and collects what it prints.
#include <functional>
#include <string>
#include <vector>

namespace ovx {

struct TRunResult {
    int ExitCode = -1; // -1: the program could not be started or did not end normally
    std::string Output;
};

// argv[0] is looked up in PATH.
TRunResult RunDesktopProgram(const std::vector<std::string>& argv);

using TDesktopRunner = std::function<TRunResult(const std::vector<std::string>& argv)>;

} // namespace ovx
