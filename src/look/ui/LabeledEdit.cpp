/*
 * Stacks the label directly over the edit box, two pixels apart and without outer margins.
 */
#include "look/ui/LabeledEdit.h"

#include <QVBoxLayout>

namespace ovx {

TLabeledEdit::TLabeledEdit(QWidget* parent)
    : QWidget(parent), FLabel(new QLabel(this)), FEdit(new QLineEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FLabel);
    layout->addWidget(FEdit);
    // A mnemonic in the label's text now moves the focus to the box.
    FLabel->setBuddy(FEdit);
}

} // namespace ovx
