// ovxpack: resource packs and paper containers from the command line.
#include "PackCommands.h"

#include "containers/ContainerError.h"
#include "containers/ScriptError.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// Printed as it stands, so options added to the command table below have to be described here by
// hand.
constexpr const char* kHelp = R"(usage: ovxpack COMMAND ...

  list FILE [--json]                 name, group, size and position of every entry
  info FILE [--json]                 kind and header fields
  extract FILE DIR [NAME...]         write entries (all, or the named ones) into DIR
  create FILE --kind resource|paper [--group N] [--tree] PATH...
         paper only: [--owner N] [--rule-file NAME] [--read-only]
                                     new container from files; a folder adds the files in it
                                     (--tree: all files below it, named by their paths in it)
  add FILE [--group N] [--name NAME] [--kind K] PATH
                                     add one file (--kind only for a container without entries)
  delete FILE NAME                   remove the entries named NAME (a name without extension
                                     containing "扫描" removes that entry's whole group)
  encode IN OUT                      encode a script (UTF-8 in, ANSI code page out)
  decode IN OUT                      decode a script (ANSI code page in, UTF-8 out)

The kind of an existing container is recognised from its header. Exit status: 0 success,
1 failure, 2 wrong usage.
)";

// One row of the command table: Values lists the options that take the next word, Flags those that
// stand alone, both without the leading "--".
struct TCommand {
    const char* Name;
    int (*Run)(const ovx::TPackArgs&);
    std::vector<std::string> Values;
    std::vector<std::string> Flags;
};

} // namespace

int main(int argc, char** argv) {
    // Help that was asked for goes to stdout with status 0; a call without any words prints the
    // same text to stderr and counts as wrong usage. Only the first word is tested, so "list
    // --help" ends as an unknown option.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        (argc < 2 ? std::cerr : std::cout) << kHelp;
        return argc < 2 ? 2 : 0;
    }
    // An option missing from its command's row is rejected before the command runs: "list --tree"
    // fails with status 2.
    const TCommand commands[] = {
        {"list", ovx::CmdList, {}, {"json"}},
        {"info", ovx::CmdInfo, {}, {"json"}},
        {"extract", ovx::CmdExtract, {}, {}},
        {"create", ovx::CmdCreate, {"kind", "group", "owner", "rule-file"}, {"read-only", "tree"}},
        {"add", ovx::CmdAdd, {"group", "name", "kind"}, {}},
        {"delete", ovx::CmdDelete, {}, {}},
        {"encode", ovx::CmdEncode, {}, {}},
        {"decode", ovx::CmdDecode, {}, {}},
    };
    for (const TCommand& command : commands) {
        if (std::strcmp(argv[1], command.Name) != 0) continue;
        try {
            // Skips the program name and the command word, so positional word 0 is the command's
            // first argument.
            const ovx::TPackArgs args(argc - 2, argv + 2, command.Values, command.Flags);
            return command.Run(args);
        } catch (const std::invalid_argument& e) {
            // Has to stand before the std::exception handler, which would also match and return 1.
            // It covers parsing as well as bad values found later, such as an unknown --kind.
            std::cerr << "ovxpack: " << e.what() << "\n(see ovxpack --help)\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "ovxpack: " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "ovxpack: unknown command \"" << argv[1] << "\"\n(see ovxpack --help)\n";
    return 2;
}
