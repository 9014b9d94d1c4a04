/*
 * Converts one LaTeX text at a time by running MathJax in a web page and polling for the outcome.
 * Convert stores the request, and Start sends the script at once or as soon as the page has
 * loaded. The script works asynchronously and leaves its outcome in a window variable; Poll reads
 * that until it is set or the tries run out, and Finish turns it into a TFormulaForms for the
 * caller. Each step carries the run number it was started with, so the answer to a replaced
 * request is dropped.
 */
#include "science/ui/FormulaConverter.h"

#include "pageengine/engine/MathMLScript.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtMath>

namespace ovx {
namespace {

// The wait starts only after a read has answered, so the real limit is kPollTries times this plus
// the time the reads take.
constexpr int kPollMs = 50;
constexpr int kPollTries = 200; // ten seconds for the bundle to start on a slow machine
// Pictures are drawn at twice the formula's size so they stay sharp on documents and slides.
constexpr int kPictureScale = 2;

// Makes a JavaScript string literal by writing a one-element JSON array and cutting off its
// brackets: a"b becomes ["a\"b"] and then "a\"b". The array is needed because QJsonDocument holds
// only an array or an object at the top.
QString JsString(const QString& text) {
    const QByteArray array =
        QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Leaves the outcome in window.__ovxFormula: MathML and SVG from MathJax, the PNG drawn from
// that SVG on a canvas. The bundle is loaded on the first conversion only.
QString ConversionScript(const QString& latex) {
    // Both values go in through one arg call, so a "%1" inside the LaTeX text is left alone. With
    // the scale 2 a box 100.3 pixels wide gets a canvas of 201 pixels, rounded up so that the edge
    // is not cut.
    return QStringLiteral(R"JS((function (latex) {
  window.__ovxFormula = null;
  MathJax.startup.promise.then(function () {
    if (!window.__ovxStyled) {
      document.head.appendChild(MathJax.svgStylesheet());
      window.__ovxStyled = true;
    }
    var node = MathJax.tex2svg(latex, { display: true });
    var error = node.querySelector('[data-mjx-error]');
    if (error) throw new Error(error.getAttribute('data-mjx-error'));
    var place = document.getElementById('f');
    place.textContent = '';
    place.appendChild(node);
    var svg = node.querySelector('svg'), box = svg.getBoundingClientRect();
    var copy = svg.cloneNode(true);
    copy.setAttribute('width', box.width);
    copy.setAttribute('height', box.height);
    copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
    var out = { mml: MathJax.tex2mml(latex, { display: true }),
                svg: new XMLSerializer().serializeToString(copy),
                width: box.width, height: box.height };
    var img = new Image();
    img.onload = function () {
      var c = document.createElement('canvas');
      c.width = Math.ceil(box.width * %1);
      c.height = Math.ceil(box.height * %1);
      var g = c.getContext('2d');
      g.scale(%1, %1);
      g.drawImage(img, 0, 0);
      out.png = c.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
      window.__ovxFormula = out;
    };
    img.onerror = function () { window.__ovxFormula = { error: 'picture' }; };
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(out.svg);
  }).catch(function (e) { window.__ovxFormula = { error: String(e && e.message || e) }; });
})(%2))JS")
        .arg(QString::number(kPictureScale), JsString(latex));
}

} // namespace

TFormulaConverter::TFormulaConverter(QWebEngineProfile* profile, QWebEnginePage* page,
                                     QObject* parent)
    : QObject(parent), FPage(page ? page : new QWebEnginePage(profile, this)) {
    // A Convert that came before the page was loaded has only stored its request; it is started
    // here.
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool) {
        FLoaded = true;
        if (FDone) Start();
    });
    FPage->setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                  "<body style=\"margin:12px;text-align:center\"><div id=\"f\">"
                                  "</div></body></html>"));
}

TFormulaConverter::~TFormulaConverter() = default;

// Raising FRun makes the callbacks still under way for the previous request return without effect,
// and that request's done is never called.
void TFormulaConverter::Convert(const QString& latex,
                                std::function<void(const TFormulaForms&)> done) {
    FLatex = latex;
    FDone = std::move(done);
    ++FRun;
    if (FLoaded) Start();
}

// Without the bundle done is called from inside this call, so a caller of Convert may get its
// answer before Convert returns.
void TFormulaConverter::Start() {
    const QString& bundle = MathJaxConverterScript();
    if (bundle.isEmpty()) {
        Finish({{QStringLiteral("error"), QStringLiteral("MathJax")}}, FRun);
        return;
    }
    // The bundle once per page: MathJax stays in the page's application world.
    FPage->runJavaScript(
        QStringLiteral("typeof MathJax === 'object' && !!MathJax.tex2svg"),
        QWebEngineScript::ApplicationWorld,
        [self = QPointer<TFormulaConverter>(this), run = FRun, bundle](const QVariant& loaded) {
            // The converter may be gone, or have a newer request, when the page answers. The run
            // check also ensures that FLatex is still the text of this run.
            if (!self || run != self->FRun) return;
            QString script = ConversionScript(self->FLatex);
            // Bundle and conversion go in as one script, so MathJax is defined before it is used;
            // the line break keeps a closing line comment in the bundle from swallowing the
            // conversion.
            if (!loaded.toBool()) script = bundle + QStringLiteral(";\n") + script;
            self->FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld);
            self->Poll(kPollTries, run);
        });
}

// Reads the outcome and calls itself again while it is null. Starting from 200 tries this makes at
// most 201 reads with 200 waits between them, then ends with the error "time".
void TFormulaConverter::Poll(int triesLeft, int run) {
    FPage->runJavaScript(
        QStringLiteral("window.__ovxFormula || null"), QWebEngineScript::ApplicationWorld,
        [self = QPointer<TFormulaConverter>(this), triesLeft, run](const QVariant& v) {
            if (!self || run != self->FRun) return;
            if (v.isValid() && !v.isNull())
                self->Finish(v.toMap(), run);
            else if (triesLeft > 0)
                QTimer::singleShot(kPollMs, self, [self, triesLeft, run] {
                    if (self) self->Poll(triesLeft - 1, run);
                });
            else
                self->Finish({{QStringLiteral("error"), QStringLiteral("time")}}, run);
        });
}

// Keys absent from the answer give empty texts and a null picture, so an answer holding only an
// error needs no case of its own.
void TFormulaConverter::Finish(const QVariantMap& answer, int run) {
    if (run != FRun || !FDone) return;
    TFormulaForms forms;
    forms.Error = answer.value(QStringLiteral("error")).toString();
    forms.MathML = answer.value(QStringLiteral("mml")).toString();
    forms.Svg = answer.value(QStringLiteral("svg")).toString();
    forms.Picture = QImage::fromData(
        QByteArray::fromBase64(answer.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
    forms.ShownSize = QSize(qCeil(answer.value(QStringLiteral("width")).toDouble()),
                            qCeil(answer.value(QStringLiteral("height")).toDouble()));
    // Keeps the promise that an empty Error means that all forms are there, also when the page
    // reported no error.
    if (forms.Error.isEmpty() &&
        (forms.MathML.isEmpty() || forms.Svg.isEmpty() || forms.Picture.isNull()))
        forms.Error = QStringLiteral("incomplete");
    // The callback is taken out before it is called: done may call Convert again, and clearing
    // FDone afterwards would lose the new request's callback.
    auto done = std::move(FDone);
    FDone = nullptr;
    done(forms);
}

} // namespace ovx
