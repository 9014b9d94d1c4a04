#pragma once
// Answers the modal dialogs that pages open, the way a user would, and remembers each one.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ovx::test {

class TDialogWatcher {
public:
    using TAnswer = std::function<void(QWidget* dialog)>;

    TDialogWatcher() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    // The next dialog that appears gets this answer.
    void Then(TAnswer answer) { FAnswers.push_back(std::move(answer)); }

    struct TSeen {
        std::string Name, Caption, Text;
    };
    std::vector<TSeen> Seen;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FCurrent || !modal->isVisible()) return;
        FCurrent = modal;
        TSeen seen{modal->objectName().toStdString(), modal->windowTitle().toStdString(), {}};
        if (const QVariant text = modal->property("text"); text.isValid())
            seen.Text = text.toString().toStdString();
        Seen.push_back(seen);
        if (FAnswers.empty()) return;
        TAnswer answer = std::move(FAnswers.front());
        FAnswers.pop_front();
        answer(modal);
    }

    QTimer FTimer;
    QPointer<QWidget> FCurrent;
    std::deque<TAnswer> FAnswers;
};

} // namespace ovx::test
