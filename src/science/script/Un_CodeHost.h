#pragma once
#include "science/script/Un_ScriptControl.h"

namespace ovx {

// Sets the host script engine up for LaTeX conversion: language "JScript.Encode" and the code
// of the resource pack entry "RenderCode.dat". Throws EContainerError when the pack cannot be
// read and EScriptError when the code fails.
void CodeHost(TScriptControl& Msc);
// The same, with the code run on the engine's thread while the caller goes on; the first call
// that needs the engine waits for it. Throws EContainerError and EScriptError for a pack that
// cannot be read or decoded; errors of the code itself go to the trace.
void CodeHostInBackground(TScriptControl& Msc);

} // namespace ovx
