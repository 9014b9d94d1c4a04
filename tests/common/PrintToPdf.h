#pragma once
// The user's answer to the print dialog that prints into a PDF file: an answer for the
// fixtures' dialog hooks (any other dialog is refused).
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>
#include <functional>

namespace ovx::test {

inline std::function<int(QDialog*)> PrintIntoPdf(const QString& file) {
    return [file](QDialog* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        if (!print) return int(QDialog::Rejected);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(file);
        return int(QDialog::Accepted);
    };
}

} // namespace ovx::test
