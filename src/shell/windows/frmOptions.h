#pragma once
// The browser's own options dialog ("Internet 选项"): start page, downloads, the engine of
// unknown hosts and the remembered engines, content filters, engine switches and history.
#include "winintegration/InternetOptions.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ovx {

class TfrmOptions : public QDialog {
public:
    TfrmOptions(const TInternetOptions& options, std::function<void()> clearHistory,
                QWidget* parent);

    // The dialog's values (what OK would store).
    TInternetOptions Result() const;

    QLineEdit* edStartPage = nullptr;
    QLineEdit* edDownloadPath = nullptr;
    QCheckBox* cbAutoDown = nullptr;
    QCheckBox* cbReopenPages = nullptr;
    QComboBox* cbFormulaDelimiters = nullptr;
    QCheckBox* cbFormulaAsMathML = nullptr;
    QComboBox* cbDefaultEngine = nullptr;
    QListWidget* lbEngineMemory = nullptr;
    QPushButton* btnRemoveHost = nullptr;
    std::array<QCheckBox*, 6> cbFilters{};
    QCheckBox* cbRemoteDebugging = nullptr;
    QCheckBox* cbSingleProcessor = nullptr;
    QPushButton* btnClearHistory = nullptr;
    // The search engine's address with {searchTerms}; the caller fills and reads it.
    QLineEdit* edSearchURL = nullptr;

private:
    TInternetOptions FOptions;
};

} // namespace ovx
