#include "shell/wiring/BrowserApp.h"

int main(int argc, char** argv) {
    return ovx::RunOrbivex(argc, argv);
}
