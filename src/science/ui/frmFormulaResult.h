#pragma once
// A formula from the Tools menu's formula editor: shown drawn, and handed to other programs as
// LaTeX, MathML, a PNG picture or SVG through the clipboard, or saved as a picture file.
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QPushButton;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace ovx {

class TFormulaConverter;
struct TFormulaForms;

class TfrmFormulaResult : public QWidget {
public:
    // A top-level window that deletes itself when closed; profile serves its drawing page.
    TfrmFormulaResult(QWebEngineProfile* profile, std::string latex, QWidget* centreOn);
    ~TfrmFormulaResult() override;

    // Whether the conversions are done (the copy buttons work from then on) or failed.
    bool Ready() const { return FReady; }
    const QString& Error() const { return FError; }
    const QString& MathML() const { return FMathML; }
    const QString& Svg() const { return FSvg; }
    const QImage& Picture() const { return FPicture; }

    void CopyLatex();
    void CopyMathML();
    void CopyPicture();
    void CopySvg();
    // Asks for a file name (.png or .svg) and writes the picture there; false when not saved.
    bool SavePicture(const QString& path = QString());

    // Shown when the picture file cannot be written.
    QString NotSavedText = QStringLiteral("图片没有保存：%1");

    QPushButton* btnCopyLatex = nullptr;
    QPushButton* btnCopyMathML = nullptr;
    QPushButton* btnCopyPicture = nullptr;
    QPushButton* btnCopySvg = nullptr;
    QPushButton* btnSavePicture = nullptr;

private:
    void Finish(const TFormulaForms& forms);

    std::string FLatex;
    QWebEngineView* FView = nullptr;
    QWebEnginePage* FPage = nullptr;
    TFormulaConverter* FConverter = nullptr;
    bool FReady = false;
    QString FError, FMathML, FSvg;
    QImage FPicture;
};

} // namespace ovx
