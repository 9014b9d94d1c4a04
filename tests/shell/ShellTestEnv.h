/*
 * Declares the engine profiles pointer that the shell test fixtures hand to their windows.
 */
#pragma once
#include "pageengine/EngineRuntime.h"
#include "pageengine/LocalHttpServer.h"

namespace ovx::test {
extern TEngineProfiles* GProfiles;
} // namespace ovx::test
