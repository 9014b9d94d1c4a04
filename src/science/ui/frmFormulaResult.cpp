#include "science/ui/frmFormulaResult.h"

#include "look/ui/LanguageFollower.h"
#include "pageengine/engine/MathMLScript.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace ovx {
namespace {

constexpr int kPollMs = 50;
constexpr int kPollTries = 200; // ten seconds for the bundle to start on a slow machine
// Pictures are drawn at twice the formula's size so they stay sharp on documents and slides.
constexpr int kPictureScale = 2;

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setEnabled(false);
    return b;
}

// Converts the formula in the drawing page's application world and leaves the outcome in
// window.__ovxFormula: MathML and SVG from MathJax, the PNG drawn from that SVG on a canvas.
QString ConversionScript(const std::string& latex) {
    const QString literal =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{QString::fromStdString(latex)})
                              .toJson(QJsonDocument::Compact));
    return QStringLiteral(
               "(function (latex) {"
               " MathJax.startup.promise.then(function () {"
               "  var node = MathJax.tex2svg(latex, {display: true});"
               "  var svg = node.querySelector('svg');"
               "  if (node.querySelector('[data-mjx-error]')) throw new Error("
               "    node.querySelector('[data-mjx-error]').getAttribute('data-mjx-error'));"
               "  document.head.appendChild(MathJax.svgStylesheet());"
               "  document.getElementById('f').appendChild(node);"
               "  var box = svg.getBoundingClientRect();"
               "  var out = {mml: MathJax.tex2mml(latex, {display: true}),"
               "             svg: svg.outerHTML};"
               "  var copy = svg.cloneNode(true);"
               "  copy.setAttribute('width', box.width); copy.setAttribute('height', box.height);"
               "  copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');"
               "  out.svg = new XMLSerializer().serializeToString(copy);"
               "  var img = new Image();"
               "  img.onload = function () {"
               "   var c = document.createElement('canvas');"
               "   c.width = Math.ceil(box.width * %1); c.height = Math.ceil(box.height * %1);"
               "   var g = c.getContext('2d'); g.scale(%1, %1); g.drawImage(img, 0, 0);"
               "   out.png = c.toDataURL('image/png').replace(/^data:image\\/png;base64,/, '');"
               "   window.__ovxFormula = out;"
               "  };"
               "  img.onerror = function () { window.__ovxFormula = {error: 'picture'}; };"
               "  img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(out.svg);"
               " }).catch(function (e) { window.__ovxFormula = {error: String(e && e.message || "
               "e)}; });"
               "})(%2[0]);")
        .arg(kPictureScale)
        .arg(literal);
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
    if (centreOn) move(centreOn->frameGeometry().center() - rect().center());
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool) { Convert(); });
    FPage->setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                  "<body style=\"margin:12px;text-align:center\"><div id=\"f\">"
                                  "</div></body></html>"));
}

TfrmFormulaResult::~TfrmFormulaResult() = default;

void TfrmFormulaResult::Convert() {
    const QString& bundle = MathJaxConverterScript();
    if (bundle.isEmpty()) {
        Finish({{QStringLiteral("error"), QStringLiteral("MathJax")}});
        return;
    }
    FPage->runJavaScript(bundle + QStringLiteral(";\n") + ConversionScript(FLatex),
                         QWebEngineScript::ApplicationWorld);
    Poll(kPollTries);
}

void TfrmFormulaResult::Poll(int triesLeft) {
    FPage->runJavaScript(QStringLiteral("window.__ovxFormula || null"),
                         QWebEngineScript::ApplicationWorld,
                         [self = QPointer<TfrmFormulaResult>(this), triesLeft](const QVariant& v) {
                             if (!self) return;
                             if (v.isValid() && !v.isNull()) {
                                 self->Finish(v.toMap());
                             } else if (triesLeft > 0) {
                                 QTimer::singleShot(kPollMs, self, [self, triesLeft] {
                                     if (self) self->Poll(triesLeft - 1);
                                 });
                             } else {
                                 self->Finish({{QStringLiteral("error"), QStringLiteral("time")}});
                             }
                         });
}

void TfrmFormulaResult::Finish(const QVariantMap& result) {
    FError = result.value(QStringLiteral("error")).toString();
    FMathML = result.value(QStringLiteral("mml")).toString();
    FSvg = result.value(QStringLiteral("svg")).toString();
    FPicture = QImage::fromData(
        QByteArray::fromBase64(result.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
    FReady = FError.isEmpty() && !FMathML.isEmpty() && !FSvg.isEmpty() && !FPicture.isNull();
    btnCopyMathML->setEnabled(FReady);
    btnCopyPicture->setEnabled(FReady);
    btnCopySvg->setEnabled(FReady);
    btnSavePicture->setEnabled(FReady);
}

void TfrmFormulaResult::CopyLatex() {
    QApplication::clipboard()->setText(QString::fromStdString(FLatex));
}

void TfrmFormulaResult::CopyMathML() {
    if (!FReady) return;
    auto* data = new QMimeData; // the clipboard takes it
    data->setData(QStringLiteral("application/mathml+xml"), FMathML.toUtf8());
    data->setText(FMathML);
    QApplication::clipboard()->setMimeData(data);
}

void TfrmFormulaResult::CopyPicture() {
    if (FReady) QApplication::clipboard()->setImage(FPicture);
}

void TfrmFormulaResult::CopySvg() {
    if (!FReady) return;
    auto* data = new QMimeData; // the clipboard takes it
    data->setData(QStringLiteral("image/svg+xml"), FSvg.toUtf8());
    data->setText(FSvg);
    QApplication::clipboard()->setMimeData(data);
}

bool TfrmFormulaResult::SavePicture(const QString& given) {
    if (!FReady) return false;
    const QString path =
        !given.isEmpty()
            ? given
            : QFileDialog::getSaveFileName(this, windowTitle(), QStringLiteral("formula.png"),
                                           QStringLiteral("PNG (*.png);;SVG (*.svg)"));
    if (path.isEmpty()) return false;
    bool saved = false;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSaveFile file(path);
        const QByteArray bytes = FSvg.toUtf8();
        saved =
            file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    } else {
        QSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) && FPicture.save(&file, "PNG") && file.commit();
    }
    if (!saved && given.isEmpty())
        QMessageBox::warning(this, windowTitle(), NotSavedText.arg(path));
    return saved;
}

} // namespace ovx
