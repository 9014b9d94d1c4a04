#include "platform/Paths.h"
#include "shell/wiring/BrowserApp.h"
#include "updater/UpdateInstaller.h"

int main(int argc, char** argv) {
    // An update a kill cut off is finished before anything of the program folder is read.
    ovx::RecoverInterruptedUpdate(ovx::ProgramDir());
    return ovx::RunOrbivex(argc, argv);
}
