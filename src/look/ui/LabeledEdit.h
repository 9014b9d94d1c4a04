#pragma once
// An edit box with its own label above it (the label's text is language-dependent).
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ovx {

class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    explicit TLabeledEdit(QWidget* parent = nullptr);
    QLabel* EditLabel() const { return FLabel; }
    QLineEdit* Edit() const { return FEdit; }

private:
    QLabel* FLabel;
    QLineEdit* FEdit;
};

} // namespace ovx
