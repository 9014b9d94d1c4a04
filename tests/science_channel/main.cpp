/*
 * Hands the command line to RunEngineTests and returns its result.
 */
#include "common/EngineTestMain.h"

namespace ovx::test {
TEngineProfiles* GProfiles = nullptr;
}

int main(int argc, char** argv) {
    return ovx::test::RunEngineTests(argc, argv);
}
