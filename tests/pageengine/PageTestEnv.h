#pragma once
#include "pageengine/LocalHttpServer.h"
#include "pageengine/engine/EngineRuntime.h"

namespace ovx::test {
// The profiles shared by every test of the binary (in memory, made by main).
extern TEngineProfiles* GProfiles;
} // namespace ovx::test
