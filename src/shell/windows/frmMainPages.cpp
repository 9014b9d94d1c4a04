// The main window as tab controller: page events, tab events, opening addresses, the engine
// switch, the zoom menu and dropped data.
#include "pageengine/engine/ZoomTable.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Trace.h"
#include "shell/core/DropRules.h"
#include "shell/core/ShellTexts.h"
#include "shell/core/StartupTrace.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/toolbar/ChromeTabs.h"
#include "shell/toolbar/PictureButton.h"
#include "shell/windows/NoticeBar.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/HistoryRecording.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

namespace ovx {

void TfrmMain::WirePageEvents() {
    MyBrowser1->OnPageAdd = [this](int pageID, bool, const std::string&) {
        ChromeTabs1->AddTab(QString::fromStdString(ShellMessage("StrNoCaption")), pageID);
        // The site's icon stands for the page on a pinned tab.
        if (TBrowserPage* page = MyBrowser1->GetPageByID(pageID); page && page->WebPage())
            connect(page->WebPage(), &QWebEnginePage::iconChanged, ChromeTabs1,
                    [tabs = ChromeTabs1, pageID](const QIcon& icon) {
                        tabs->SetSiteIcon(tabs->IndexOfTag(pageID), icon);
                    });
    };
    MyBrowser1->OnPageClose = [this](int closePageID, int showPageID) {
        AnswerFileOfPage.erase(closePageID);
        // Remembered with its place and engine, for bringing it back.
        if (TBrowserPage* page = MyBrowser1->GetPageByID(closePageID)) {
            const bool chromium = page->KernelType() == ktWebKit;
            FClosedTabs.Push(
                {chromium ? page->URL()
                          : (page->IEBrowser() ? page->IEBrowser()->LocationURL() : ""),
                 int(page->KernelType()), ChromeTabs1->IndexOfTag(closePageID), page->sZoom()});
        }
        const int show = ChromeTabs1->IndexOfTag(showPageID);
        if (show >= 0 && show != ChromeTabs1->ActiveIndex()) {
            const QSignalBlocker block(ChromeTabs1->Bar());
            ChromeTabs1->SetActiveIndex(show);
        }
        // The tab goes with its page, whoever closed it (close button, menu, page script).
        const int closed = ChromeTabs1->IndexOfTag(closePageID);
        if (closed >= 0) {
            const QSignalBlocker block(ChromeTabs1->Bar());
            ChromeTabs1->RemoveTab(closed);
        }
        // The control shows the next page once the closed one is gone; the caption and the
        // engine button then follow it, not the page that closed.
        QTimer::singleShot(0, this, [this] { ShowActivePageState(); });
    };
    MyBrowser1->OnPageStateChange = [this](int pageID, TBrowserDataChangeKind kind,
                                           const std::string& value, bool actived) {
        const QString text = QString::fromStdString(ShownPageText(value));
        if (actived) {
            if (kind == BrowserDataChange_StatusMessage) {
                StatusPanel->setText(text);
                ShowStatusPicture();
            } else if (kind == BrowserDataChange_Address)
                cbURL->SetPageAddress(ShownAddress(pageID, value));
            else
                setWindowTitle(text);
        }
        if (kind == BrowserDataChange_Title) {
            const int index = ChromeTabs1->IndexOfTag(pageID);
            if (index >= 0) ChromeTabs1->SetCaption(index, text);
            RecordTitle(History(), MyBrowser1->GetPageByID(pageID), value);
        }
    };
    // Load events carry a page index; tabs can be dragged, so go through the page ID.
    MyBrowser1->OnLoadStart = [this](int pageIndex) {
        ChromeTabs1->SetSpinner(ChromeTabs1->IndexOfTag(MyBrowser1->PageIndexToID(pageIndex)),
                                true);
    };
    MyBrowser1->OnLoadEnd = [this](int pageIndex, int status) {
        TBrowserPage* page = MyBrowser1->GetPageByIndex(pageIndex);
        if (!page) return;
        ChromeTabs1->SetSpinner(ChromeTabs1->IndexOfTag(page->PageID()), false);
        if (page->KernelType() == ktWebKit && status == 200)
            RecordVisit(History(), page, page->URL());
        // A page keeps its zoom across navigations.
        page->SetZoom(page->sZoom());
        // Chromium pages report no status text of their own when done; the compatibility
        // engine says "完成" itself.
        if (page->KernelType() == ktWebKit && page == MyBrowser1->ActivePage()) {
            StatusPanel->setText(QString::fromStdString(ShellMessage("sDone")));
            ShowStatusPicture();
        }
        FirstPageLoaded();
    };
    MyBrowser1->OnIEDocumentComplete = [this](TBrowserPage* page, const std::string& url,
                                              bool top) {
        if (top) FirstPageLoaded();
        if (top) RecordVisit(History(), page, url);
        if (FContext.Hooks.IEDocumentComplete)
            FContext.Hooks.IEDocumentComplete(*this, page, url, top);
    };
    MyBrowser1->OnIEAddFavorite = [this](TBrowserPage*, const std::string& url,
                                         const std::string& title) {
        if (FContext.Hooks.PageAddFavorite) FContext.Hooks.PageAddFavorite(*this, url, title);
    };
    MyBrowser1->OnTerminate = [this] {
        // The last page closed: the program ends without the close sequence.
        FClosing = true;
        if (FContext.EndProcess) FContext.EndProcess();
    };
}

void TfrmMain::FirstPageLoaded() {
    if (FFirstPageLoaded) return;
    FFirstPageLoaded = true;
    TraceStartup("first page loaded");
    QTimer::singleShot(0, this, [this] { RunAfterFirstPage(); });
}

void TfrmMain::WireTabEvents() {
    ChromeTabs1->OnButtonAddClick = [this] { AddBlankPage(ktIE); };
    ChromeTabs1->OnButtonAddExClick = [this] { AddBlankPage(ktWebKit); };
    ChromeTabs1->OnButtonCloseTabClick = [this](int index) {
        MyBrowser1->ClosePage(ChromeTabs1->TagAt(index), true);
    };
    ChromeTabs1->OnActiveTabChanged = [this](int index) {
        // Another tab: its address replaces whatever was being typed for the old one.
        cbURL->ForgetUserEdit();
        MyBrowser1->ShowPage(ChromeTabs1->TagAt(index));
        ShowActivePageState();
    };
    ChromeTabs1->OnDrop = [this](int index, const QMimeData* data) {
        try {
            DropOnTabStrip(index, data);
        } catch (const std::exception&) {
            // Errors while reading the dropped data are ignored, as on the window.
        }
    };
    ChromeTabs1->OnShowFavClick = [this](bool on) {
        pnl_Far->setVisible(on);
        FConfig.ShowFav = on;
        SayIfNotSaved(*this, FConfigIni->WriteFlag("ShowFav", on), ShellMessage("sWhatSettings"));
    };
}

void TfrmMain::ShowActivePageState() {
    TBrowserPage* page = MyBrowser1->ActivePage();
    if (!page) return;
    SetEngineButton(page->KernelType());
    ShowStatusPicture();
    // A compatibility page reports only its address when shown; its title is asked for.
    setWindowTitle(QString::fromStdString(ShownPageText(MyBrowser1->LocationName())));
    const std::string caption = ZoomCaptionForCode(page->iZoom());
    if (!caption.empty()) {
        CheckZoomCode(page->iZoom());
        ShowZoomCaption(caption);
    }
    btnZoom->update();
}

void TfrmMain::ShowStatusPicture() {
    TBrowserPage* page = MyBrowser1->ActivePage();
    if (page && page->Crashed())
        img_Status->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    else
        img_Status->setPixmap(FStatusOk);
}

void TfrmMain::LanguageApplied(bool changed) {
    // Texts that come from the message list rather than from the window's section. The
    // window system shows the program's name after every window title.
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(ShellMessage("sAppName")));
    // The window's section has just put the program's name in the title: the page's title
    // goes back, and every title is formatted again with the new name after it.
    ShowActivePageState();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle()) window->setTitle(window->title());
    ChromeTabs1->RefreshTexts();
    if (!changed) return;
    // A Chromium page sees the new language only when it loads again.
    TBrowserPage* page = MyBrowser1->ActivePage();
    if (page && page->KernelType() == ktWebKit) page->Reload();
}

void TfrmMain::AddBlankPage(TKernelType type) {
    MyBrowser1->AddPage(type, "about:blank", true, true, "100%");
    MyBrowser1->ShowPage(ChromeTabs1->TagAt(ChromeTabs1->ActiveIndex()));
    SetEngineButton(type);
    ShowStatusPicture();
    // Typing may start at once; the timer takes the focus back should the new page take it.
    cbURL->ForgetUserEdit();
    cbURL->setFocus();
    cbURL->SelectAll();
    FocusTimer->start();
    CheckZoomCode(0);
    ShowZoomCaption("100%");
}

void TfrmMain::ReopenClosedTab() {
    if (FClosedTabs.Empty()) return;
    const TClosedTab tab = FClosedTabs.Pop();
    const auto kernel = TKernelType(tab.Kernel);
    MyBrowser1->AddPage(kernel, tab.Url, true, true, tab.Zoom);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The strip appends the new tab; it goes back to where it stood.
    const QSignalBlocker block(ChromeTabs1->Bar());
    ChromeTabs1->MoveTab(ChromeTabs1->ActiveIndex(), tab.Index);
    MyBrowser1->ShowPage(ChromeTabs1->TagAt(ChromeTabs1->ActiveIndex()));
    cbURL->SetText(tab.Url);
    ShowActivePageState();
}

void TfrmMain::OpenHost(TKernelType type, const std::string& url) {
    MyBrowser1->AddPage(type, url, true, true, "100%");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    MyBrowser1->ShowPage(ChromeTabs1->TagAt(ChromeTabs1->ActiveIndex()));
    SetEngineButton(type);
}

void TfrmMain::SetEngineButton(TKernelType type) {
    if (type == ktWebKit) {
        btnConvert->SetPictures("Convert_N", "Convert_H", "Convert_D");
        btnConvert->setToolTip(QString::fromStdString(ShellMessage("sIEHint")));
    } else {
        btnConvert->SetPictures("IE_N", "IE_H", "IE_D");
        btnConvert->setToolTip(QString::fromStdString(ShellMessage("sWebkitHint")));
    }
}

void TfrmMain::cbURLEnter() {
    TBrowserPage* active = MyBrowser1->ActivePage();
    const TKernelType activeKernel = active ? active->KernelType() : ktIE;
    const std::string typed = cbURL->Text();
    cbURL->ForgetUserEdit(); // from now on the page's address may replace the text
    TSearchSettings search = LoadSearchSettings(FConfigIni->Ini());
    search.ForceSearch = cbURL->SearchChosen();
    TEnterDecision d =
        DecideEnter(typed, activeKernel, *FEngineMemory, FContext.Folders.TemplateURL, &search);
    if (d.PendingAnswer) {
        PendingAnswerFile = d.PendingAnswer;
        PendingAnswerPageID = -1;
    }
    if (d.Action == TEnterDecision::Nothing) return;
    // The list holds addresses, not searches; an answer file is kept as typed.
    if (!d.Search) cbURL->RememberTyped(d.PendingAnswer ? *d.PendingAnswer : d.Address);
    if (d.Action == TEnterDecision::LoadInActivePage)
        MyBrowser1->Load(d.Address);
    else
        OpenHost(d.Kernel, d.Address);
    // The answer file belongs to the tab that went to the answer page.
    if (d.PendingAnswer) {
        if (TBrowserPage* page = MyBrowser1->ActivePage()) {
            PendingAnswerPageID = page->PageID();
            AnswerFileOfPage[page->PageID()] = *d.PendingAnswer;
        }
        cbURL->SetText(*d.PendingAnswer);
    }
}

void TfrmMain::btnConvertClick() {
    TBrowserPage* active = MyBrowser1->ActivePage();
    if (!active) return;
    const std::string text = cbURL->Text();
    const TKernelType target = active->KernelType() == ktWebKit ? ktIE : ktWebKit;
    FEngineMemory->SaveLastURL(text, target);
    OpenHost(target, text);
}

void TfrmMain::btnHomeClick() {
    const std::string home = FDeployment.HomePageURL();
    OpenHost(FEngineMemory->EngineChoice(home), home);
}

void TfrmMain::btnPopStyleClick() {
    FConfig.GoToNewPage = !FConfig.GoToNewPage;
    SayIfNotSaved(*this, FConfigIni->WriteFlag("GoToNewPage", FConfig.GoToNewPage),
                  ShellMessage("sWhatSettings"));
    LoadButtonPictures();
}

void TfrmMain::btnAdClick() {
    // The settings commands decide by the page's engine; without them the switch just flips.
    if (FContext.Hooks.AdvertisementSwitch)
        return FContext.Hooks.AdvertisementSwitch(*this, !FConfig.KillPopupAD);
    FConfig.KillPopupAD = !FConfig.KillPopupAD;
    SayIfNotSaved(*this, FConfigIni->WriteFlag("KillPopupAD", FConfig.KillPopupAD),
                  ShellMessage("sWhatSettings"));
    LoadButtonPictures();
}

void TfrmMain::btnSoundClick() {
    if (FContext.Hooks.BackgroundSoundSwitch)
        return FContext.Hooks.BackgroundSoundSwitch(*this, !FConfig.NoBgsound);
    FConfig.NoBgsound = !FConfig.NoBgsound;
    SayIfNotSaved(*this, FConfigIni->WriteFlag("NoBgsound", FConfig.NoBgsound),
                  ShellMessage("sWhatSettings"));
    MyBrowser1->ContentFilters.NoBgsound = FConfig.NoBgsound;
    LoadButtonPictures();
}

// ---- zoom ----

void TfrmMain::BuildZoomMenu() {
    Pop_ZoomMenu = new QMenu(this);
    Pop_ZoomMenu->setObjectName(QStringLiteral("Pop_ZoomMenu"));
    auto* group = new QActionGroup(Pop_ZoomMenu);
    for (const TZoomMenuItem& item : ZoomMenuItems()) {
        QAction* a = Pop_ZoomMenu->addAction(QString::fromUtf8(item.Caption));
        a->setObjectName(QString::fromUtf8(item.Name));
        a->setCheckable(true);
        a->setData(item.Code);
        group->addAction(a);
        ZoomItems.push_back(a);
        const int code = item.Code;
        const std::string caption = item.Caption;
        connect(a, &QAction::triggered, this,
                [this, code, caption] { ZoomItemClicked(code, caption); });
    }
    miCustom = Pop_ZoomMenu->addAction(QStringLiteral("自定义..."));
    miCustom->setObjectName(QStringLiteral("miCustom"));
    miCustom->setData(kCustomZoomCode);
    Pop_ZoomMenu->addSeparator();
    miZoomOut = Pop_ZoomMenu->addAction(QStringLiteral("放大      Ctrl +"));
    miZoomOut->setObjectName(QStringLiteral("miZoomOut"));
    miZoomIn = Pop_ZoomMenu->addAction(QStringLiteral("缩小      Ctrl -"));
    miZoomIn->setObjectName(QStringLiteral("miZoomIn"));
    connect(miZoomOut, &QAction::triggered, this, [this] { ZoomStep(true); });
    connect(miZoomIn, &QAction::triggered, this, [this] { ZoomStep(false); });
}

QAction* TfrmMain::CheckedZoomItem() const {
    for (QAction* a : ZoomItems)
        if (a->isChecked()) return a;
    return nullptr;
}

void TfrmMain::CheckZoomCode(int code) {
    for (QAction* a : ZoomItems)
        if (a->data().toInt() == code) a->setChecked(true);
}

void TfrmMain::ShowZoomCaption(const std::string& caption) {
    btnZoom->setText(QStringLiteral("   ") + QString::fromStdString(caption));
    btnZoom->updateGeometry();
    btnZoom->update();
}

void TfrmMain::ChooseZoom(int code) {
    const std::string caption = ZoomCaptionForCode(code);
    if (caption.empty()) return;
    CheckZoomCode(code);
    ZoomItemClicked(code, caption);
}

void TfrmMain::ZoomItemClicked(int code, const std::string& caption) {
    TBrowserPage* page = MyBrowser1->ActivePage();
    if (!page) return;
    auto record = [&] {
        page->SetsZoom(caption);
        page->SetiZoom(code);
        ShowZoomCaption(caption);
    };
    const std::string number = caption.substr(0, caption.find('%'));
    if (page->KernelType() == ktIE) {
        if (!page->IEBrowser()->HasDocument()) return;
        page->IEBrowser()->ExecWB(TIECommand::OpticalZoom, std::stoi(number));
        record();
    } else {
        record();
        page->SetZoom(number);
    }
}

void TfrmMain::ZoomStep(bool up) {
    TBrowserPage* page = MyBrowser1->ActivePage();
    if (!page) return;
    const int code = ZoomStepCode(page->iZoom(), up);
    const std::string caption = ZoomCaptionForCode(code);
    CheckZoomCode(code);
    page->SetiZoom(code);
    page->SetsZoom(caption);
    page->SetZoom(caption);
    ShowZoomCaption(caption);
}

// ---- drag and drop ----

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    e->acceptProposedAction();
}
void TfrmMain::dragMoveEvent(QDragMoveEvent* e) {
    e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    if (e->dropAction() == Qt::IgnoreAction || !e->mimeData()) return;
    try {
        OpenDropped(e->mimeData());
    } catch (const std::exception&) {
        // Errors while reading the dropped data are ignored.
    }
    e->acceptProposedAction();
}

void TfrmMain::OpenDropped(const QMimeData* data) {
    bool allLocalFiles = data->hasUrls() && !data->urls().isEmpty();
    for (const QUrl& url : data->urls())
        allLocalFiles = allLocalFiles && url.isLocalFile();
    if (allLocalFiles) {
        // Files from a file manager: folders open as "file://" addresses on the
        // compatibility engine, files by their path on Chromium.
        for (const QUrl& url : data->urls()) {
            const QString path = url.toLocalFile();
            if (OpenPaperFile(path.toStdString())) continue;
            if (QFileInfo(path).isDir())
                OpenHost(ktIE, "file://" + path.toStdString());
            else
                OpenHost(ktWebKit, path.toStdString());
        }
        return;
    }
    const auto address = DroppedAddress(data);
    if (!address) return;
    OpenHost(FEngineMemory->EngineChoice(*address), *address);
}

std::optional<std::string> TfrmMain::DroppedAddress(const QMimeData* data) {
    // A link dragged out of a page carries its address as a link and its words as text: the
    // address is what counts.
    for (const QUrl& url : data->urls())
        if (!url.isLocalFile() && !url.isEmpty())
            return DroppedTextAddress(url.toString().toStdString());
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile())
        return data->urls().front().toString().toStdString();
    if (!data->hasText()) return std::nullopt;
    // The text as dropped: blanks around it are part of what the rules look at.
    return DroppedTextAddress(data->text().toStdString());
}

void TfrmMain::DropOnTabStrip(int tabIndex, const QMimeData* data) {
    if (tabIndex < 0) return OpenDropped(data); // the strip's empty part: a new tab
    const auto address = DroppedAddress(data);
    TBrowserPage* page = MyBrowser1->GetPageByID(ChromeTabs1->TagAt(tabIndex));
    if (!address || !page) return;
    ChromeTabs1->SetActiveIndex(tabIndex);
    cbURL->SetText(*address);
    page->Load(*address);
}

} // namespace ovx
