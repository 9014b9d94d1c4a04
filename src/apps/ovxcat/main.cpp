/*
 * Routes the command line. A help word anywhere wins, then "offer" gets the raw words for its own
 * handling, and everything else must pass ParseOptions before it runs. Bad usage exits with status
 * 2.
 */
#include "apps/ovxcat/FileCommands.h"
#include "apps/ovxcat/OvxCat.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(ovx::cat::UsageText(), stdout);
            std::fputs(ovx::cat::FileUsageText(), stdout);
            return 0;
        }
    if (!args.empty() && args[0] == "offer") return ovx::cat::RunOfferCommand(args);
    ovx::cat::TOptions o;
    std::string error;
    if (!ovx::cat::ParseOptions(args, o, error)) {
        std::fprintf(stderr, "ovxcat: %s\n\n%s", error.c_str(), ovx::cat::UsageText());
        return 2;
    }
    if (o.Command == "send") return ovx::cat::RunSend(o);
    return ovx::cat::RunListen(o); // listen and relay
}
