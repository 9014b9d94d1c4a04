#include "shell/menus/PageCommands.h"

#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "shell/core/GifWriter.h"
#include "shell/core/PageCommandRules.h"
#include "shell/core/ShellTexts.h"
#include "shell/menus/PageProperties.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmMain.h"
#include "winintegration/Favorites.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace ovx {
namespace {

constexpr char kPictureRefused[] = "对不起，暂时不支持将WebKit内核的页面存为图片！";
constexpr char kPrintRefused[] = "对不起，暂时不支持另存WebKit内核的页面！";

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// A dialog filter from the message list (in the "a|b|c|d" form), in Qt's form.
QString QtFilter(const char* key) {
    return QString::fromStdString(QtFilterText(ShellMessage(key)));
}

// More than one colour on a coarse grid: the engine has drawn something.
bool ShowsContent(const QImage& picture) {
    if (picture.isNull()) return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 16)
        for (int x = 0; x < picture.width(); x += 16)
            if (picture.pixel(x, y) != first) return true;
    return false;
}

// Grabs the view every 250 ms until the picture stops changing: after two equal pictures in a
// row when it shows content, after two seconds of the same plain picture (a blank document),
// and after ten seconds in any case.
void WaitForSteadyPicture(QPointer<TIECompatBrowser> browser, int round, int calm, QImage previous,
                          std::function<void(const QImage&)> done) {
    QTimer::singleShot(250, browser, [=] {
        if (!browser) return done(QImage());
        const QImage picture = browser->View()->grab().toImage();
        const int steady = !previous.isNull() && picture == previous ? calm + 1 : 0;
        if ((steady >= 3 && ShowsContent(picture)) || steady >= 8 || round >= 40)
            return done(picture);
        WaitForSteadyPicture(browser, round + 1, steady, picture, done);
    });
}

// The page's script sees the new height once the renderer has taken the resize; only then
// can the pictures show the whole document (ten seconds at most).
void WaitForRendererHeight(QPointer<TIECompatBrowser> browser, int height, int round,
                           std::function<void()> done) {
    QTimer::singleShot(100, browser, [=] {
        if (!browser) return done();
        browser->ExecHostScript("window.innerHeight", [=](const std::string& text) {
            if (QString::fromStdString(text).toInt() >= height || round >= 100) return done();
            WaitForRendererHeight(browser, height, round + 1, done);
        });
    });
}

} // namespace

bool SavePicture(const QImage& image, const QString& file, int filterIndex) {
    const std::string format = PictureFormat(filterIndex);
    if (format == "GIF") {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3);
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* line = rgb.constScanLine(y);
            pixels.insert(pixels.end(), line, line + rgb.width() * 3);
        }
        const std::string gif = EncodeGif(rgb.width(), rgb.height(), pixels);
        QFile out(file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(gif.data(), qint64(gif.size())) == qint64(gif.size());
    }
    // JPEG has no alpha; a flat white background keeps transparent parts readable.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.save(file, format.c_str(), format == "JPEG" ? 90 : -1);
}

TPageCommands::TPageCommands(TfrmMain& window, TShellDialogs dialogs)
    : QObject(&window), FWindow(window), FDialogs(std::move(dialogs)),
      FPageLayout(std::make_unique<QPageLayout>()) {}

TPageCommands::~TPageCommands() = default;

TBrowserPage* TPageCommands::ActiveIEPage(const char* refusal) {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page) return nullptr;
    if (page->KernelType() == ktWebKit) {
        FDialogs.Inform(&FWindow, QStringLiteral("提示"), Utf8(refusal));
        return nullptr;
    }
    return page->IEBrowser()->HasDocument() ? page : nullptr;
}

void TPageCommands::NewPage(TKernelType kernel) {
    FWindow.OpenHost(kernel, "about:blank");
}

void TPageCommands::CopyPage() {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    FWindow.OpenHost(page ? page->KernelType() : ktIE, FWindow.cbURL->Text());
}

void TPageCommands::OpenFile() {
    const auto choice = FDialogs.ChooseFile(&FWindow, QtFilter("sOpenFileFilter"), false, {});
    if (!choice || !QFileInfo::exists(choice->Path)) return;
    OpenChosenFile(choice->Path.trimmed().toStdString());
}

void TPageCommands::OpenChosenFile(const std::string& path) {
    // Local files open by their file address, which both engines and the address bar read.
    const std::string address =
        QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    switch (OpenFileActionFor(path)) {
    case TOpenFileAction::PageOnEngineChoice:
        FWindow.OpenHost(FWindow.EngineMemory().EngineChoice(address), address);
        break;
    case TOpenFileAction::AnswerPage:
    case TOpenFileAction::PaperViewer:
        FWindow.OpenPaperFile(path);
        break;
    case TOpenFileAction::AssociatedProgram:
        FDialogs.ShellOpen(path);
        break;
    }
}

void TPageCommands::SaveToImage() {
    TBrowserPage* page = ActiveIEPage(kPictureRefused);
    if (!page) return;
    // The page's title is the natural name; the first filter is JPEG.
    const std::string title = TitleToFileName(page->IEBrowser()->LocationName());
    const auto choice =
        FDialogs.ChooseFile(&FWindow, QtFilter("sSavePictureFilter"), true,
                            title.empty() ? QString() : QString::fromStdString(title + ".jpg"));
    if (!choice) return;
    const QString file =
        QString::fromStdString(PictureFileName(choice->Path.toStdString(), choice->FilterIndex));
    if (QFileInfo::exists(file) &&
        !FDialogs.Ask(&FWindow, QStringLiteral("确认？"),
                      QStringLiteral("所要保存的文件已经存，确认要覆盖吗？"), false)) {
        if (OnPictureSaved) OnPictureSaved({});
        return;
    }
    GrabWholeDocument(page, file, choice->FilterIndex);
}

void TPageCommands::GrabWholeDocument(TBrowserPage* page, const QString& file, int filterIndex) {
    // The document's full size, read after the view has been laid out at the full height (so
    // the width is the one without a vertical scroll bar).
    QPointer<TIECompatBrowser> browser = page->IEBrowser();
    const QSize original = browser->size();
    const QSize minimum = browser->minimumSize(), maximum = browser->maximumSize();
    auto finish = [this, browser, original, minimum, maximum, file](bool saved) {
        if (browser) {
            browser->setMinimumSize(minimum);
            browser->setMaximumSize(maximum);
            browser->resize(original);
        }
        if (OnPictureSaved) OnPictureSaved(saved ? file : QString());
    };
    browser->ExecHostScript(
        "Math.max(document.documentElement.scrollHeight,"
        "document.body?document.body.offsetHeight:0)",
        [this, browser, file, filterIndex, finish](const std::string& heightText) {
            if (!browser) return finish(false);
            const int height = PictureSize(1, QString::fromStdString(heightText).toInt()).Height;
            browser->setFixedHeight(height);
            browser->ExecHostScript(
                "document.documentElement.scrollWidth",
                [this, browser, file, filterIndex, height, finish](const std::string& widthText) {
                    if (!browser) return finish(false);
                    const TPictureSize size = PictureSize(
                        std::max(QString::fromStdString(widthText).toInt(), browser->width()),
                        height);
                    browser->setFixedSize(size.Width, size.Height);
                    // The engine paints the newly exposed part in its own time: grab until
                    // two pictures in a row agree (a blank page only after a longer calm).
                    WaitForRendererHeight(
                        browser, size.Height, 0, [browser, file, filterIndex, finish] {
                            WaitForSteadyPicture(
                                browser, 0, 0, QImage(),
                                [file, filterIndex, finish](const QImage& picture) {
                                    finish(!picture.isNull() &&
                                           SavePicture(picture, file, filterIndex));
                                });
                        });
                });
        });
}

void TPageCommands::SaveAs() {
    TBrowserPage* page = ActiveIEPage(kWebKitRefused);
    if (!page) return;
    const QString title = QString::fromStdString(page->IEBrowser()->LocationName());
    const auto choice =
        FDialogs.ChooseFile(&FWindow, QStringLiteral("网页，全部(*.htm;*.html) (*.htm *.html)"),
                            true, title.isEmpty() ? QString() : title + QStringLiteral(".html"));
    if (!choice) return;
    QString file = choice->Path;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".html");
    if (QFileInfo::exists(file) &&
        !FDialogs.Ask(&FWindow, QStringLiteral("确认？"),
                      QStringLiteral("所要保存的文件已经存，确认要覆盖吗？"), false))
        return;
    page->IEBrowser()->Page()->save(file, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
}

void TPageCommands::Properties() {
    TBrowserPage* page = ActiveIEPage(kWebKitRefused);
    if (!page) return;
    ShowPageProperties(page->IEBrowser(), &FWindow, FDialogs.Exec);
}

void TPageCommands::PrintPreview() {
    TBrowserPage* page = ActiveIEPage(kPrintRefused);
    if (!page) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(*FPageLayout);
    QPrintPreviewDialog preview(&printer, &FWindow);
    QWebEngineView* view = page->View();
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [view](QPrinter* p) {
        // The preview needs the pages at once; the engine prints asynchronously.
        QEventLoop loop;
        connect(view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
        view->print(p);
        loop.exec();
    });
    FDialogs.Exec(&preview);
}

void TPageCommands::PageSetup() {
    if (!ActiveIEPage(kPrintRefused)) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(*FPageLayout);
    QPageSetupDialog dialog(&printer, &FWindow);
    if (FDialogs.Exec(&dialog) == QDialog::Accepted) *FPageLayout = printer.pageLayout();
}

void TPageCommands::Print() {
    // Both engines print through the same dialog, with the page setup chosen before.
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page || !page->View()) return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(*FPageLayout);
    printer->setDocName(PrintJobName(page->View()));
    QPrintDialog dialog(printer.get(), &FWindow);
    if (FDialogs.Exec(&dialog) != QDialog::Accepted) return;
    QWebEngineView* view = page->View();
    QPointer<TPageCommands> self(this);
    // Printing into a file leaves nothing to see: say where it went, or that it failed.
    auto tell = [self](bool ok, const QString& file) {
        if (!self || file.isEmpty()) return;
        QString text = QString::fromStdString(ShellMessage(ok ? "sPrintedToFile" : "sPrintFailed"));
        text.replace(QStringLiteral("%s"), file);
        self->FDialogs.Inform(&self->FWindow, QString::fromStdString(ShellMessage("sHint")), text);
    };
    const QString file = printer->outputFileName();
    if (printer->outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
        // A PDF file takes the engine's own PDF, with its text and drawings as they are, rather
        // than pictures of the pages at the printer's resolution.
        connect(
            view->page(), &QWebEnginePage::pdfPrintingFinished, view,
            [tell](const QString& path, bool ok) { tell(ok && QFileInfo(path).size() > 0, path); },
            Qt::SingleShotConnection);
        view->page()->printToPdf(file, printer->pageLayout(), printer->pageRanges());
        return;
    }
    connect(
        view, &QWebEngineView::printFinished, view,
        [tell, printer](bool ok) { tell(ok, printer->outputFileName()); },
        Qt::SingleShotConnection);
    view->print(printer.get());
}

void TPageCommands::SelectAll() {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page || !page->View()) return;
    if (page->KernelType() == ktIE) {
        if (!page->IEBrowser()->HasDocument()) return;
        page->IEBrowser()->SetFocusToDocument();
    }
    page->View()->page()->triggerAction(QWebEnginePage::SelectAll);
}

void TPageCommands::Find() {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page || (page->KernelType() == ktIE && !page->IEBrowser()->HasDocument())) return;
    // The page's own find bar, on either engine.
    FWindow.MyBrowser1->SearchText();
}

void TPageCommands::EditMode() {
    TBrowserPage* page = ActiveIEPage(kWebKitRefused);
    if (!page) return;
    page->IEBrowser()->ExecHostScript("document.designMode='On';"
                                      "if(document.body)document.body.contentEditable='true';"
                                      "document.execCommand('Underline',false,0);");
}

void TPageCommands::Source() {
    TBrowserPage* page = FWindow.MyBrowser1->ActivePage();
    if (!page) return;
    if (page->KernelType() == ktWebKit) {
        FWindow.MyBrowser1->GetSource();
        return;
    }
    if (!page->IEBrowser()->HasDocument()) return;
    const std::string name = SourceFileName(page->IEBrowser()->LocationURL());
    // The program's own temporary folder, readable by this user only: page sources can hold
    // what the user typed into forms.
    const QString folder = QString::fromStdString(FWindow.Folders().TempDir);
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + QString::fromStdString(name);
    QPointer<TPageCommands> self(this);
    page->IEBrowser()->ExecHostScript(
        "document.documentElement.outerHTML", [self, file](const std::string& html) {
            if (!self) return;
            QFile out(file);
            // Marked as UTF-8, so an editor or the browser itself reads Chinese text right.
            const std::string text = "\xEF\xBB\xBF" + html;
            const bool written =
                out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                out.write(text.data(), qint64(text.size())) == qint64(text.size());
            out.close();
            if (written) self->OpenSourceFile(file);
            if (self->OnSourceSaved) self->OnSourceSaved(written ? file : QString());
        });
}

void TPageCommands::OpenSourceFile(const QString& file) {
    if (!FDialogs.ShellOpenOr) {
        FDialogs.ShellOpen(file.toStdString());
        return;
    }
    // Without a program for text files the source shows in a tab of its own, as plain text.
    QPointer<TPageCommands> self(this);
    FDialogs.ShellOpenOr(file.toStdString(), [self, file] {
        if (self) self->FWindow.OpenHost(ktIE, QUrl::fromLocalFile(file).toString().toStdString());
    });
}

void TPageCommands::StopAll() {
    TDcefBrowser* pages = FWindow.MyBrowser1;
    for (int i = 0; i < pages->PageCount(); ++i)
        if (TBrowserPage* page = pages->GetPageByIndex(i)) page->StopLoad();
}

void TPageCommands::RefreshAll() {
    TDcefBrowser* pages = FWindow.MyBrowser1;
    for (int i = 0; i < pages->PageCount(); ++i)
        if (TBrowserPage* page = pages->GetPageByIndex(i)) page->Reload();
}

} // namespace ovx
