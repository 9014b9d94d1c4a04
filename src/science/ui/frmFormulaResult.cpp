/*
 * Shows one LaTeX formula in a window and offers its converted forms for copying or saving. The
 * constructor builds the window and starts a TFormulaConverter on the very page the view displays,
 * so the formula the user sees is the one the converter draws. The answer arrives in Finish, which
 * stores the forms and switches the buttons that depend on them; the methods behind those buttons
 * check FReady again.
 */
#include "science/ui/frmFormulaResult.h"

#include "look/ui/LanguageFollower.h"
#include "science/ui/FormulaConverter.h"
#include "science/ui/PictureExport.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace ovx {
namespace {

// Buttons start disabled, and Finish enables them when the forms are there.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setEnabled(false);
    return b;
}

} // namespace

TfrmFormulaResult::TfrmFormulaResult(QWebEngineProfile* profile, std::string latex,
                                     QWidget* centreOn)
    : QWidget(nullptr), FLatex(std::move(latex)) {
    setObjectName(QStringLiteral("frmFormulaResult"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("公式"));
    auto* layout = new QVBoxLayout(this);
    FView = new QWebEngineView(this);
    // The page is owned by the view, and the profile must outlive it.
    FPage = new QWebEnginePage(profile, FView);
    FView->setPage(FPage);
    FView->setMinimumSize(420, 140);
    // The page is ours and shows only what MathJax draws; it needs no scripts of its own.
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(FView, 1);
    auto* buttons = new QHBoxLayout;
    btnCopyLatex = Button(this, "btnCopyLatex", "复制 LaTeX");
    btnCopyLatex->setEnabled(true); // the text itself needs no conversion
    btnCopyMathML = Button(this, "btnCopyMathML", "复制 MathML");
    btnCopyPicture = Button(this, "btnCopyPicture", "复制图片");
    btnCopySvg = Button(this, "btnCopySvg", "复制 SVG");
    btnSavePicture = Button(this, "btnSavePicture", "保存图片...");
    for (QPushButton* b : {btnCopyLatex, btnCopyMathML, btnCopyPicture, btnCopySvg, btnSavePicture})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btnCopyLatex, &QPushButton::clicked, this, [this] { CopyLatex(); });
    connect(btnCopyMathML, &QPushButton::clicked, this, [this] { CopyMathML(); });
    connect(btnCopyPicture, &QPushButton::clicked, this, [this] { CopyPicture(); });
    connect(btnCopySvg, &QPushButton::clicked, this, [this] { CopySvg(); });
    connect(btnSavePicture, &QPushButton::clicked, this, [this] { SavePicture(); });
    FollowLanguage(this);
    adjustSize();
    // Needs the final size from adjustSize. Around a centre at (800, 500) a window of 460 by 240
    // is moved to (571, 381), since its own centre is (229, 119).
    if (centreOn) move(centreOn->frameGeometry().center() - rect().center());
    // Comes last because Finish uses the buttons, which must all exist by then.
    FConverter = new TFormulaConverter(profile, FPage, this);
    FConverter->Convert(QString::fromStdString(FLatex),
                        [this](const TFormulaForms& forms) { Finish(forms); });
}

TfrmFormulaResult::~TfrmFormulaResult() = default;

// Forms that did arrive are kept even after an error, so MathML may return text while FReady is
// false and its button stays disabled.
void TfrmFormulaResult::Finish(const TFormulaForms& forms) {
    FError = forms.Error;
    FMathML = forms.MathML;
    FSvg = forms.Svg;
    FPicture = forms.Picture;
    FReady = forms.Ok();
    btnCopyMathML->setEnabled(FReady);
    btnCopyPicture->setEnabled(FReady);
    btnCopySvg->setEnabled(FReady);
    btnSavePicture->setEnabled(FReady);
}

void TfrmFormulaResult::CopyLatex() {
    QApplication::clipboard()->setText(QString::fromStdString(FLatex));
}

// The check is needed besides the disabled button, as these methods are public and can be called
// before the conversion has ended.
void TfrmFormulaResult::CopyMathML() {
    if (FReady) CopyTyped(QStringLiteral("application/mathml+xml"), FMathML);
}

void TfrmFormulaResult::CopyPicture() {
    if (FReady) QApplication::clipboard()->setImage(FPicture);
}

void TfrmFormulaResult::CopySvg() {
    if (FReady) CopyTyped(QStringLiteral("image/svg+xml"), FSvg);
}

// Before the forms are ready this returns false without opening a dialog. The button passes no
// path, so SavePictureFile asks for one.
bool TfrmFormulaResult::SavePicture(const QString& path) {
    return FReady &&
           SavePictureFile(this, path, QStringLiteral("formula.png"), FPicture, FSvg, NotSavedText);
}

} // namespace ovx
