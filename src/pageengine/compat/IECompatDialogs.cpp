// The script dialogs of compatibility pages, with the same flood guard as Chromium pages, and
// the modal runner that lets the user close a page whose dialogs keep coming.
#include "pageengine/events/ScriptDialogs.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "platform/TickCount.h"

#include <QDialog>
#include <QMessageBox>

#include <algorithm>

namespace ovx {

int TIECompatBrowser::RunModal(QDialog& dialog) {
    if (FEndingDialogs) return QDialog::Rejected;
    FDialogs.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(FDialogs, [&](const QPointer<QDialog>& d) { return d.isNull() || d == &dialog; });
    return result;
}

void TIECompatBrowser::EndDialogs() {
    // From now on every dialog of the page is answered without showing anything.
    FEndingDialogs = true;
    for (const QPointer<QDialog>& d : FDialogs)
        if (d) d->reject();
}

bool TIECompatBrowser::RunJsDialog(TJsDialog kind, const QUrl& origin, const QString& text,
                                   const QString& defaultText, QString* result) {
    if (FEndingDialogs || FWindowFlood.Blocked()) return false;
    const bool offerStop = FWindowFlood.OfferStop(GetTickCount());
    const QString caption = ScriptDialogCaption(origin.toString().toStdString());
    bool ok = false;
    bool stop = false;
    if (kind == TJsDialog::Alert) {
        auto box = MakeAlertDialog(this, caption, text, offerStop);
        RunModal(*box);
        stop = StopTicked(*box);
        ok = true;
    } else {
        TConfirmDialog dialog(this, caption, text, kind == TJsDialog::Prompt, defaultText,
                              offerStop);
        ok = RunModal(dialog) == QDialog::Accepted;
        stop = dialog.StopChecked();
        if (ok && result) *result = dialog.Value();
    }
    FWindowFlood.Closed(GetTickCount(), stop);
    return ok;
}

} // namespace ovx
