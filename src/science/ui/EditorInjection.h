#pragma once
// Fills elements of an editor page from the resource pack "Tessary.dat", as an injection
// list asks.
#include "science/ui/EditorScripts.h"

#include <string>
#include <string_view>

namespace ovx {

class TIECompatBrowser;

// Reads the pack from programDir anew and runs one fill script per item in the page, in
// order. An entry the pack does not have fills in empty code; encoded entries
// ("JScript.Encode") are decoded first, since the engine only runs plain script. A missing
// or damaged pack fills nothing (written to the trace).
void ProcessInjectionList(TIECompatBrowser& browser, const std::string& programDir,
                          std::string_view list, TInjectionMode mode);

} // namespace ovx
