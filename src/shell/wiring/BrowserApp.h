#pragma once
// Program entry of the browser.

namespace ovx {

// Starts the web engine, creates and shows the main window with the command-line documents
// and runs the event loop. Returns the process exit code.
int RunOrbivex(int argc, char** argv);

} // namespace ovx
