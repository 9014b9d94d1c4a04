#pragma once
// Small machine facts and actions: processor identifier, GUIDs, connected state, downloads,
// starting programs and opening documents.
#include <string>
#include <vector>

namespace ovx {

// Processor identification (leaf 1) as "%.8X-%.8X-%.8X-%.8X" of EAX, EBX, ECX, EDX.
std::string MachineIdentifier();
// A random GUID in registry text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();
// True when any non-loopback network interface is up.
bool InternetConnected();
// Downloads url into fileName (written atomically); false on any failure.
bool DownloadUrlToFile(const std::string& url, const std::string& fileName);
// Starts a program detached from this process, arguments passed as they are (no shell).
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments = {},
                   const std::string& workingDir = {});
// Opens a document or address with the desktop's handler (xdg-open).
bool ShellOpen(const std::string& target);

} // namespace ovx
