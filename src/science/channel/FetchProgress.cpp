#include "science/channel/FetchProgress.h"

#include "science/channel/ProfileFetcher.h"

#include <QProgressDialog>

namespace ovx {

void ShowFetchProgress(TProfileFetcher& fetcher, QProgressDialog& dialog,
                       const TFetchProgressTexts& texts) {
    dialog.setWindowTitle(texts.Caption);
    dialog.setLabelText(texts.Label);
    dialog.setCancelButtonText(texts.Cancel);
    dialog.setMinimumDuration(300);
    // Fetches come one after another: the window stays while any is running, and closes
    // itself only when the fetcher is idle.
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.reset();
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                     [&fetcher] { fetcher.CancelAll(); });
    fetcher.OnBusyChange = [&dialog](bool busy) {
        if (busy) {
            // The first value starts the dialog's own delay before it shows.
            dialog.setRange(0, 0);
            dialog.setValue(0);
        } else {
            // Without auto-close, reset() keeps a shown dialog on screen.
            dialog.reset();
            dialog.hide();
        }
    };
    fetcher.OnProgress = [&dialog](qint64 received, qint64 total, const QString&) {
        if (total > 0) {
            dialog.setRange(0, 1000);
            dialog.setValue(int(received * 1000 / total));
        }
    };
}

} // namespace ovx
