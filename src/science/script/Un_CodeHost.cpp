#include "science/script/Un_CodeHost.h"

#include "science/Un_CopyFiles.h"

namespace ovx {

void CodeHost(TScriptControl& Msc) {
    Msc.SetLanguage("Jscript.Encode");
    Msc.AddCode(GetCodeFromDat("RenderCode.dat"));
}

} // namespace ovx
