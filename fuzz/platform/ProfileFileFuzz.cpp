// Profile files and "Config.XML" come from disk and may be damaged or hostile: reading them
// must never crash, and a write must leave a file that reads back the written value.
#include "common/TempDir.h"
#include "config/ConfigError.h"
#include "config/ConfigXml.h"
#include "platform/ProfileFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Removed with everything in it when the fuzzer exits.
const ovx::test::TTempDir Folder;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string ini = Folder / "fuzz.ini";
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
    ovx::TProfileFile file(ini);
    for (const auto& section : file.ReadSections())
        for (const auto& [key, value] : file.ReadSectionValues(section))
            (void)file.ReadInteger(section, key, 0);
    if (file.WriteString("Fuzz", "Key", "Value") && file.ReadString("Fuzz", "Key") != "Value")
        __builtin_trap();

    std::ofstream(Folder / "Config.XML", std::ios::binary | std::ios::trunc) << bytes;
    try {
        (void)ovx::TConfigXml(Folder.Path(), Folder.Path()).Load();
    } catch (const ovx::TConfigError&) {
    }
    return 0;
}
