// Files the program rewrites, killed in the middle of a burst of writes: each one is always
// the old or the new file, never a mix or a stump.
#include "common/TempDir.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ovx {
namespace {

constexpr int kKeys = 400;

// One rewrite of each file per generation; a long value makes every write take a while.
std::string Value(int generation) {
    return std::to_string(generation) + "=" + std::string(20000, char('a' + generation % 26));
}

void WriteGeneration(TProfileFile& ini, TRegistry& registry, int generation) {
    ini.WriteString("Burst", "Value", Value(generation));
    registry.WriteString("Software\\Orbivex\\Burst", "Value", Value(generation));
}

// A whole value of some generation, or an empty text.
bool Whole(const std::string& value) {
    return value == Value(std::atoi(value.c_str())) && std::atoi(value.c_str()) >= 1;
}

TEST(TornWrite, KilledDuringABurstLeavesWholeFiles) {
    test::TTempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    const std::string ini = dir / "Config.ini";
    {
        TProfileFile first(ini);
        // Keys after the rewritten one: a file cut short loses them.
        for (int k = 0; k < kKeys; ++k)
            first.WriteString("After", "Key" + std::to_string(k), std::to_string(k));
        TRegistry registry(THive::HKCU);
        WriteGeneration(first, registry, 1);
    }
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TProfileFile file(ini);
            TRegistry registry(THive::HKCU);
            for (int generation = 2;; ++generation)
                WriteGeneration(file, registry, generation);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));

        const TProfileFile after(ini);
        EXPECT_TRUE(Whole(after.ReadString("Burst", "Value", ""))) << "round " << round;
        EXPECT_EQ(after.ReadString("After", "Key" + std::to_string(kKeys - 1), ""),
                  std::to_string(kKeys - 1))
            << "round " << round << ": Config.ini cut short";
        TRegistry registry(THive::HKCU);
        EXPECT_TRUE(Whole(registry.ReadString("Software\\Orbivex\\Burst", "Value").value_or("")))
            << "round " << round << ": the registry store is torn";
    }
    if (old)
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace ovx
