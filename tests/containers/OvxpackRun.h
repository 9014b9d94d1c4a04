#pragma once
// Runs the real ovxpack from a test.
#include "containers/ScienceTestSupport.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ovx {

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the real tool; stdout and stderr go through files in the test folder.
inline TRun Ovxpack(const test::TTempDir& dir, const std::vector<std::string>& args) {
    const char* tools = std::getenv("OVX_TOOLS_DIR");
    std::string command = Quote(std::string(tools != nullptr ? tools : "build/bin") + "/ovxpack");
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    command += " >" + Quote(dir / ".out") + " 2>" + Quote(dir / ".err");
    const int raw = std::system(command.c_str());
    TRun run;
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Out = test::ReadFile(dir / ".out");
    run.Err = test::ReadFile(dir / ".err");
    return run;
}

} // namespace ovx
