#pragma once
#include "pageengine/EngineRuntime.h"
#include "pageengine/LocalHttpServer.h"

namespace ovx::test {
// The profiles shared by every test of the binary (in memory, made by main).
extern TEngineProfiles* GProfiles;
} // namespace ovx::test
