/*
 * Loads one resource pack entry into the script engine, setting the language first because the
 * engine chooses its decoding by it when code is added.
 */
#include "science/script/Un_CodeHost.h"

#include "containers/Un_CopyFiles.h"
#include "platform/Trace.h"

namespace ovx {

void CodeHost(TScriptControl& Msc) {
    Msc.SetLanguage("Jscript.Encode");
    Msc.AddCode(GetCodeFromDat("RenderCode.dat"));
}

void CodeHostInBackground(TScriptControl& Msc) {
    Msc.SetLanguage("Jscript.Encode");
    Msc.AddCodeInBackground(GetCodeFromDat("RenderCode.dat"), [](const std::string& error) {
        WriteLog("系统异常：", "RenderCode.dat: " + error);
    });
}

} // namespace ovx
