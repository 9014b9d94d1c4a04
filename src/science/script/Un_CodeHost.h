#pragma once
#include "science/script/Un_ScriptControl.h"

namespace ovx {

// Sets the host script engine up for LaTeX conversion: language "JScript.Encode" and the code
// of the resource pack entry "RenderCode.dat". Throws EContainerError when the pack cannot be
// read and EScriptError when the code fails.
void CodeHost(TScriptControl& Msc);

} // namespace ovx
