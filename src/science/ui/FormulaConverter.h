#pragma once
// Turns LaTeX into MathML, SVG and a PNG picture with MathJax, in the application world of a
// page of our own (which shows the drawn formula when it has a view).
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

namespace ovx {

struct TFormulaForms {
    QString Error; // empty when every form below is there
    QString MathML, Svg;
    QImage Picture;  // at twice the formula's size, transparent around the ink
    QSize ShownSize; // the formula's size on a page, in pixels
    bool Ok() const { return Error.isEmpty(); }
};

class TFormulaConverter : public QObject {
public:
    // page: the page to convert in (made in profile, without a view, when null).
    TFormulaConverter(QWebEngineProfile* profile, QWebEnginePage* page, QObject* parent);
    ~TFormulaConverter() override;

    // One conversion at a time: a new one drops the answer of the one before.
    void Convert(const QString& latex, std::function<void(const TFormulaForms&)> done);

private:
    void Start();
    void Poll(int triesLeft, int run);
    void Finish(const QVariantMap& answer, int run);

    QWebEnginePage* FPage;
    bool FLoaded = false;
    QString FLatex;
    std::function<void(const TFormulaForms&)> FDone;
    int FRun = 0;
};

} // namespace ovx
