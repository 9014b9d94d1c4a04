#pragma once
// The progress window of paper and attachment fetches: it appears when a fetch has taken
// longer than a moment, shows how far the running file is, cancels every fetch on request,
// and goes when the fetcher is idle again.
#include <QString>

class QProgressDialog;

namespace ovx {

class TProfileFetcher;

struct TFetchProgressTexts {
    QString Caption, Label, Cancel;
};

// The dialog is set up here and driven by the fetcher's callbacks from now on; both must
// outlive the fetches.
void ShowFetchProgress(TProfileFetcher& fetcher, QProgressDialog& dialog,
                       const TFetchProgressTexts& texts);

} // namespace ovx
