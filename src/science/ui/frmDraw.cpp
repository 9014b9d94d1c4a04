/*
 * Shows the graph editor page in a window and carries a finished drawing back to the host. The
 * page speaks through its status text, whose words resize the window, fill script lists, load
 * pending data or close. Closing is asynchronous: closeEvent first refuses, FormCloseQuery reads
 * the canvas and may ask the user, and a yes leads through SaveAndClose, SavePicture and
 * FinishSave to CloseNow. The callbacks hold a QPointer because the window deletes itself on
 * closing and an answer may come later.
 */
#include "science/ui/frmDraw.h"

#include "look/ui/WindowMessage.h"
#include "pageengine/compat/IECompatBrowser.h"
#include "pageengine/engine/EngineRuntime.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "science/ui/EditorCaption.h"
#include "science/ui/EditorInjection.h"
#include "science/ui/EditorScripts.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ovx {
namespace {

constexpr int WM_GETCODE = 1024 + 2;
constexpr char kSaveQuestion[] = "画布中已经有图形数据，\r\n您要保存图形数据吗？";
constexpr char kSaveCaption[] = "保存提示";

// Names the page element that holds the injection list. The numbers are those WB1StatusTextChange
// posts: 0, 1 and, for everything else, 2.
std::string ElementOfList(long long which) {
    if (which == 0) return "drawgetcode";
    if (which == 1) return "indexgetcode";
    return "getcode";
}

bool IsStatus(const std::string& text, const char* status) {
    return QString::fromStdString(text).compare(QLatin1String(status), Qt::CaseInsensitive) == 0;
}

} // namespace

TfrmDraw::TfrmDraw(TEditorHost host) : QWidget(nullptr), FHost(std::move(host)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("frmDraw"));
    setWindowTitle(EditorCaption(FHost, "frmDraw", "图形编辑器"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tmrLoaddata = new QTimer(this);
    // Starting a running timer begins its interval again, so COMPLETE at 0 and at 300 ms leads to
    // one load, at 800 ms.
    tmrLoaddata->setInterval(500);
    tmrLoaddata->setSingleShot(true);
    connect(tmrLoaddata, &QTimer::timeout, this, [this] { tmrLoaddataTimer(); });
    WB1 = new TIECompatBrowser(FHost.Profile, 0, this);
    layout->addWidget(WB1);
    // Esc leaves the editor the way its close button does, also while the page has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(kClientWidth, kClientHeight);
    // The top left corner goes 465 pixels left of and 310 above the centre of the free screen
    // area, half of 930 by 621.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    FormCreate();
}

// Removes the picture file if the window goes away before FinishSave has its answer; FinishSave
// clears the name once it has removed the file itself.
TfrmDraw::~TfrmDraw() {
    if (!FPictureFile.empty()) unlink(FPictureFile.c_str());
}

// The handlers are set before Navigate so that no early status of the page is missed. FAppPath is
// joined to the file name without a separator, so ProgramDir has to end with one.
void TfrmDraw::FormCreate() {
    FAppPath = FHost.ProgramDir;
    WB1->OnStatusTextChange = [this](const std::string& text) { WB1StatusTextChange(text); };
    // The page's "Done" button closes the window the way its close button does.
    WB1->OnWindowClosing = [this] { close(); };
    WB1->Navigate(std::string(kResScheme) + "://" + FAppPath + "Glyphon.dll/draw/index.htm");
}

// The whole text must match, in upper or lower case, and other texts are ignored. The three list
// words are posted as a message, which event passes on to FillScripts.
void TfrmDraw::WB1StatusTextChange(const std::string& text) {
    if (IsStatus(text, "FULLSCREEN")) {
        showMaximized();
    } else if (IsStatus(text, "JUSTIFY")) {
        showNormal();
    } else if (IsStatus(text, "DRAWGETCODE")) {
        PostWindowMessage(this, WM_GETCODE, 0, 0);
    } else if (IsStatus(text, "INDEXGETCODE")) {
        PostWindowMessage(this, WM_GETCODE, 1, 1);
    } else if (IsStatus(text, "GETCODE")) {
        PostWindowMessage(this, WM_GETCODE, 2, 2);
    } else if (IsStatus(text, "COMPLETE")) {
        tmrLoaddata->start();
    } else if (IsStatus(text, "CLOSE")) {
        // Has to be set before close, since closeEvent reads it to let the window go without
        // asking about the drawing.
        IsClose = true;
        close();
    }
}

bool TfrmDraw::event(QEvent* e) {
    if (TWindowMessageEvent::MessageOf(e) == WM_GETCODE) {
        FillScripts(static_cast<const TWindowMessageEvent*>(e)->LParam());
        return true;
    }
    return QWidget::event(e);
}

// An element that is missing or holds an empty list leaves the page as it is.
void TfrmDraw::FillScripts(long long which) {
    QPointer<TfrmDraw> self(this);
    WB1->GetElementValue(ElementOfList(which), [self](bool found, const std::string& list) {
        if (!self || !found || list.empty()) return;
        ProcessInjectionList(*self->WB1, self->FAppPath, list, TInjectionMode::Graph);
    });
}

// The interface language is set before the data is added. A host without a LanguageName function
// counts as "中文", and one without pending data leaves the canvas alone.
void TfrmDraw::tmrLoaddataTimer() {
    tmrLoaddata->stop();
    const std::string language =
        EditorLanguageName(FHost.LanguageName ? FHost.LanguageName() : "中文");
    WB1->ExecScript(SetGUILanguageCall(language));
    // The data goes in as a literal that holds it exactly: pasted in raw, text from a web page
    // could run its own script in the editor's page.
    const std::string data = FHost.PendingEditorData ? FHost.PendingEditorData() : "";
    if (!data.empty()) WB1->ExecScript(AddDataCall(data));
}

// Only IsClose or FMayClose lets the window go. Any other attempt is refused and starts the query,
// unless one is already running, so pressing Esc twice does not bring up two questions.
void TfrmDraw::closeEvent(QCloseEvent* e) {
    if (IsClose || FMayClose) {
        e->accept();
        return;
    }
    // The page is asked first; the window closes once the answers are in.
    e->ignore();
    if (!FCloseQueryRunning) FormCloseQuery();
}

void TfrmDraw::CloseNow() {
    FMayClose = true;
    close();
}

// FCloseQueryRunning is taken back only on Cancel, because the other outcomes end in closing the
// window.
void TfrmDraw::FormCloseQuery() {
    FCloseQueryRunning = true;
    QPointer<TfrmDraw> self(this);
    WB1->ExecScript(
        ScriptReadInnerHtmlByPath({"Draw", "Canvas_Data"}), [self](const std::string& answer) {
            if (!self) return;
            const auto canvas = DecodeFoundText(answer);
            // No canvas element or an empty one means there is nothing to save, so no question is
            // asked.
            if (!canvas || canvas->empty()) {
                self->CloseNow();
                return;
            }
            auto* box =
                new QMessageBox(QMessageBox::Question, QString::fromUtf8(kSaveCaption),
                                QString::fromUtf8(kSaveQuestion)
                                    .replace(QLatin1String("\r\n"), QLatin1String("\n")),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, self);
            box->setDefaultButton(QMessageBox::No);
            // The buttons speak the interface's language, as the system's did.
            box->button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
            box->button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
            box->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::ApplicationModal);
            // The box is opened without waiting, so the answer arrives here after FormCloseQuery
            // and the page's callback have returned. Esc in the box counts as its Cancel button.
            QObject::connect(box, &QMessageBox::finished, self, [self, box](int) {
                const auto answer = box->standardButton(box->clickedButton());
                if (answer == QMessageBox::Yes) {
                    self->SaveAndClose();
                } else if (answer == QMessageBox::No) {
                    self->CloseNow();
                } else {
                    self->FCloseQueryRunning = false; // Cancel: stay open
                }
            });
            box->open();
        });
}

// The page's function has to run first, as it leaves the drawing's size in tempData as JSON such
// as {"width":600,"height":400}. If the element, valid JSON or one of the numbers is missing, the
// window closes without calling FHost.Insert.
void TfrmDraw::SaveAndClose() {
    QPointer<TfrmDraw> self(this);
    WB1->ExecScript("getCanvgInfor()");
    WB1->GetElementValue("tempData", [self](bool found, const std::string& info) {
        if (!self) return;
        int width = 0, height = 0;
        try {
            if (!found) throw std::runtime_error("no element tempData");
            const auto parsed = nlohmann::json::parse(info);
            width = parsed.at("width").get<int>();
            height = parsed.at("height").get<int>();
        } catch (const std::exception&) {
            self->CloseNow();
            return;
        }
        self->SavePicture(width, height);
    });
}

void TfrmDraw::SavePicture(int width, int height) {
    // Qt's own rendering of the client area stands for the system's window capture.
    QImage shot = WB1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // FindDrawingOrigin works with fixed offsets in window pixels. At a ratio of 2 a page of 930
    // by 621 is grabbed as 1860 by 1242 and has to be brought back first.
    if (shot.devicePixelRatio() != 1.0)
        shot = shot.scaled(WB1->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto origin = FindDrawingOrigin(shot.width(), shot.height(), [&shot](int x, int y) {
        return (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    });
    // Without a white pixel the drawing area cannot be found; the whole client area is the
    // picture then.
    const QImage picture = origin ? shot.copy(origin->X, origin->Y, width - 2, height - 2) : shot;
    std::string guid = NewGuidText();
    // Drops the first and last character, so a text like {12ab} becomes 12ab.
    guid = guid.substr(1, guid.size() - 2);
    // The name is stored before the file is written, so the destructor can remove the file as
    // well. TempDir has to end with a separator.
    FPictureFile = FHost.TempDir + guid + ".png";
    // ImgData must be filled before FinishSave calls the page's Save. If the file cannot be
    // written or read back, ImgData stays as it was and the save goes on.
    if (picture.save(QString::fromStdString(FPictureFile), "PNG")) {
        QFile file(QString::fromStdString(FPictureFile));
        if (file.open(QIODevice::ReadOnly))
            WB1->SetElementValue("ImgData", file.readAll().toBase64().toStdString());
    }
    FinishSave();
}

// Save puts its result into tempData, the element that held the size before, so the read has to
// follow the call. The result is kept for ReString and passed to the host if it has an Insert
// function.
void TfrmDraw::FinishSave() {
    QPointer<TfrmDraw> self(this);
    WB1->ExecScript(FHost.WantSvg ? "Save(0, true)" : "Save(0)");
    WB1->GetElementValue("tempData", [self](bool found, const std::string& result) {
        if (!self) return;
        if (found) {
            self->FReString = result;
            if (self->FHost.Insert) self->FHost.Insert(result);
        }
        unlink(self->FPictureFile.c_str());
        self->FPictureFile.clear();
        self->CloseNow();
    });
}

} // namespace ovx
