// Upkeeper: the updater program. One copy at a time; it fetches and installs the update and
// starts the updated program.
#include "platform/SingleInstance.h"
#include "platform/qt/QtMainLoop.h"
#include "updater/ui/frm_Update.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A second copy ends before it shows anything; the lock lives until the process ends.
    ovx::TSingleInstanceLock instance("VorixUpdate");
    if (!instance.Acquired()) return 0;
    QApplication app(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ovx::TQtMainLoop taskManager(&app);
    ovx::TfrmUpdate form(&taskManager, arguments);
    form.show();
    return app.exec();
}
