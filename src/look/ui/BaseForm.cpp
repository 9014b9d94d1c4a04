/*
 * A frameless Qt window drawn from a skin. LoadSkin puts the frame picture into FFrame; its
 * current version goes to FLayout, whose change callback refreshes FPainter for paintEvent. FFrame
 * keeps the untinted original, so ChangeUIColor can replace a tint and send the result down the
 * same path. Mouse presses go through HitTest to StartSizing, which leaves the move or resize to
 * the window system or, when that declines, starts a drag carried on by mouseMoveEvent and ended
 * by mouseReleaseEvent.
 */
#include "look/ui/BaseForm.h"

#include "look/Contrast.h"
#include "look/ui/HitAreaQt.h"
#include "look/ui/PictureAccessibility.h"
#include "look/ui/PngButton.h"
#include "look/ui/QtBitmap.h"
#include "look/ui/WindowMessage.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace ovx {

TBaseForm::TBaseForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    InstallPictureAccessibility();
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the borders.
    setMouseTracking(true);
    btnMin = new TPngButton(this);
    btnMin->setObjectName(QStringLiteral("btnMin"));
    btnMax = new TPngButton(this);
    btnMax->setObjectName(QStringLiteral("btnMax"));
    btnClose = new TPngButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (TPngButton* b : {btnMin, btnMax, btnClose})
        b->hide();
    FIcon = new QLabel(this);
    FTempBtn = new QLabel(this);
    FTopRightImg = new QLabel(this);
    FBottomRightImg = new QLabel(this);
    for (QLabel* l : {FIcon, FTempBtn, FTopRightImg, FBottomRightImg}) {
        l->hide();
        // Presses on these pictures reach the form beneath, so they do not block dragging or
        // sizing.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(btnClose, &QAbstractButton::clicked, this, &QWidget::close);
    connect(btnMin, &QAbstractButton::clicked, this, [this] {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        showMinimized();
    });
    connect(btnMax, &QAbstractButton::clicked, this, &TBaseForm::ToggleMaximize);
    FLayout.OnChange = [this] { LayoutChanged(); };
    FSkinColor = palette().color(QPalette::Window);
    ApplyTrackingSizes();
}

TBaseForm::~TBaseForm() {
    // The callback captures this and uses FPainter, so it is dropped before the members are
    // destroyed.
    FLayout.OnChange = nullptr;
}

// Empty until a skin has been applied; ToggleMaximize takes that as "no skin".
QString TBaseForm::SkinFolder() const {
    return FSkin ? QString::fromStdString(FSkin->Folder) : QString();
}

// Skipped means there is no description file or it names no frame picture, Failed that the picture
// came out empty. In both cases the skin in force stays, though a section without a picture still
// updates FSkinFileName and FFormStyle.
TSkinLoad TBaseForm::LoadSkin(const QString& skinFileName, const QString& formStyle) {
    // Changing the flags of a shown window hides it, so only touch them when needed.
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) setWindowFlag(Qt::FramelessWindowHint);
    auto skin = ReadSkinDescription(skinFileName.toStdString(), formStyle.toStdString());
    if (!skin) return TSkinLoad::Skipped;
    FSkinFileName = skinFileName;
    FFormStyle = formStyle;
    if (skin->FileName.empty()) return TSkinLoad::Skipped;
    // Read the picture first, so a broken skin leaves the window as it was.
    TBitmap24 frame = LoadBitmap24(QString::fromStdString(skin->PathOf(skin->FileName)));
    if (frame.Empty()) return TSkinLoad::Failed;
    // Must come before the pictures are loaded: SkinFolder, SetCornerPicture and TakeSkinColor all
    // read FSkin.
    FSkin = std::move(skin);
    const TSkinDescription& s = *FSkin;
    FFrame.SetOriginal(std::move(frame));
    FLayout.SetSource(FFrame.Current());
    FLayout.SetBorders(s.LayoutLeft, s.LayoutTop, s.LayoutRight, s.LayoutBottom);
    TakeSkinColor();

    LoadCaptionPictures(btnClose, QStringLiteral("Close"));
    LoadCaptionPictures(btnMax, QStringLiteral("Max"));
    LoadCaptionPictures(btnMin, QStringLiteral("Min"));
    FbtnHeight = s.BtnHeight;
    FCloseLeft = s.RightClose;
    FMaxLeft = s.RightMax;
    FMinLeft = s.RightMin;
    btnClose->resize(s.CloseWidth, s.BtnHeight);
    btnMax->resize(s.MaxWidth, s.BtnHeight);
    btnMin->resize(s.MinWidth, s.BtnHeight);
    btnClose->setVisible(s.CloseVisible);
    btnMax->setVisible(s.MaxVisible);
    btnMin->setVisible(s.MinVisible);
    PlaceCaptionButtons();

    SetCornerPicture(FIcon, s.Icon);
    FIcon->move(s.IconLeft, s.IconTop);
    SetCornerPicture(FTopRightImg, s.TopRightFileName);
    SetCornerPicture(FBottomRightImg, s.BottomRightFileName);
    FTopRightRight = s.TopRightRight;
    FBottomRightRight = s.BottomRightRight;
    FBottomRightBottom = s.BottomRightBottom;
    // Sets the vertical position, which PlaceCornerPictures afterwards keeps and never works out
    // again.
    FTopRightImg->move(width() - FTopRightRight, s.TopRightTop);
    PlaceCornerPictures();

    FTitleClickRight = CaptionRightMargin(s, FTitleClickRight);
    // The new frame starts untinted, so a remembered colour has to be applied again; 0 needs no
    // work.
    if (FAllowConvertColor && FConvertColor != 0) ChangeUIColor(FConvertColor);
    UpdateMask();
    update();
    return TSkinLoad::Applied;
}

void TBaseForm::LoadCaptionPictures(TPngButton* button, const QString& prefix) {
    const QString base = SkinFolder() + prefix;
    button->LoadPictures(base + QStringLiteral("_Normal.png"), base + QStringLiteral("_Hover.png"),
                         base + QStringLiteral("_Down.png"));
}

// Needs FSkin to be set. An empty name or a picture that cannot be read leaves the label hidden,
// so a picture of the previous skin does not linger.
void TBaseForm::SetCornerPicture(QLabel* label, const std::string& fileName) {
    if (fileName.empty()) {
        label->clear();
        label->hide();
        return;
    }
    const QPixmap picture(QString::fromStdString(FSkin->PathOf(fileName)));
    label->setPixmap(picture);
    label->resize(picture.size());
    label->setVisible(!picture.isNull());
}

// Samples the current frame, not the original, so the ground colour follows the tint. A point
// outside the picture leaves colour and palette as they were.
void TBaseForm::TakeSkinColor() {
    if (!FSkin) return;
    const TBitmap24& frame = FFrame.Current();
    if (FSkin->ColorX < 0 || FSkin->ColorY < 0 || FSkin->ColorX >= frame.Width ||
        FSkin->ColorY >= frame.Height)
        return;
    const TRgb ground = frame.At(FSkin->ColorX, FSkin->ColorY);
    FSkinColor = ToQColor(ground);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FSkinColor);
    // Text on the window's ground stays readable on a dark skin too.
    pal.setColor(QPalette::WindowText, ToQColor(ReadableTextOn(ground)));
    setPalette(pal);
}

void TBaseForm::ChangeUIColor(int32_t color) {
    if (!FAllowConvertColor) return;
    // Stored before the check for a frame, so a colour chosen before any skin is loaded is applied
    // by LoadSkin later.
    FConvertColor = color;
    if (FFrame.Empty()) return;
    if (color != 0) {
        // The original's top-left colour is the key: those pixels stay untinted, so UpdateMask
        // still finds the key at (0, 0) of the tinted frame.
        FFrame.Tint(color, FFrame.Original().At(0, 0));
    } else {
        FFrame.Reset();
        FUseTransparentColor = true;
    }
    FLayout.SetSource(FFrame.Current());
    TakeSkinColor();
    UpdateMask();
    update();
}

// Switching on applies the colour remembered meanwhile; switching off leaves the present tint on
// screen.
void TBaseForm::SetAllowConvertColor(bool allow) {
    if (allow == FAllowConvertColor) return;
    FAllowConvertColor = allow;
    if (allow && FConvertColor != 0) ChangeUIColor(FConvertColor);
}

void TBaseForm::SetConvertColor(int32_t color) {
    if (FAllowConvertColor)
        ChangeUIColor(color);
    else
        FConvertColor = color;
}

void TBaseForm::SetTransparentColorFromFrame(bool on) {
    FUseTransparentColor = on;
    UpdateMask();
}

void TBaseForm::SetTransparent(bool on) {
    FTransparent = on;
    update();
}

void TBaseForm::SetFormMinSize(int width, int height) {
    FFormMinWidth = width;
    FFormMinHeight = height;
    ApplyTrackingSizes();
}

void TBaseForm::SetFormMaxSize(int width, int height) {
    FFormMaxWidth = width;
    FFormMaxHeight = height;
    ApplyTrackingSizes();
}

void TBaseForm::SetTitleClickMargins(int left, int right) {
    FTitleClickLeft = left;
    FTitleClickRight = right;
}

void TBaseForm::SetCanSetSize(bool on) {
    FCanSetSize = on;
    // A sizing cursor set by an earlier mouse move would otherwise remain.
    if (!on) unsetCursor();
}

THitArea TBaseForm::HitTest(QPoint pos) const {
    THitArea area = THitArea::Default;
    // With sizing off the caption strip is not tested either, so the area starts as Default; the
    // handler is called in both cases.
    if (FCanSetSize)
        area =
            BaseFormHitTest(pos.x(), pos.y(), width(), height(), FTitleClickLeft, FTitleClickRight);
    if (OnNCHITTEST) OnNCHITTEST(pos, area);
    return area;
}

QRect TBaseForm::WorkArea() const {
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Does nothing for a form with a fixed maximum width. A window that fills the work area counts as
// maximised even if Qt does not report it so.
void TBaseForm::ToggleMaximize() {
    if (FFormMaxWidth > 0) return;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    const QRect work = WorkArea();
    const bool skinned = !SkinFolder().isEmpty();
    if (isMaximized() || (width() >= work.width() && height() >= work.height())) {
        if (skinned) LoadCaptionPictures(btnMax, QStringLiteral("Max"));
        showNormal();
    } else {
        if (skinned) LoadCaptionPictures(btnMax, QStringLiteral("Restore"));
        showMaximized();
    }
}

// When the window system does not take over, the start point and geometry are kept for
// mouseMoveEvent, and the grab keeps moves coming when the pointer leaves the window.
void TBaseForm::StartMove(QPoint globalPos) {
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) return;
    FDragArea = THitArea::Caption;
    FDragStart = globalPos;
    FDragGeometry = geometry();
    grabMouse();
}

// False only for Default, which lets mousePressEvent pass the press on to QWidget.
bool TBaseForm::StartSizing(THitArea area, QPoint globalPos) {
    if (area == THitArea::Default) return false;
    if (area == THitArea::Caption) {
        StartMove(globalPos);
        return true;
    }
    if (QWindow* w = windowHandle(); w && w->startSystemResize(EdgesForHitArea(area))) return true;
    FDragArea = area;
    FDragStart = globalPos;
    FDragGeometry = geometry();
    grabMouse();
    return true;
}

bool TBaseForm::event(QEvent* event) {
    // A non-zero number marks a window message, which ends here. The cast relies on MessageOf
    // giving 0 for other events.
    if (const int message = TWindowMessageEvent::MessageOf(event)) {
        const auto* m = static_cast<TWindowMessageEvent*>(event);
        WindowMessage(message, m->WParam(), m->LParam());
        return true;
    }
    // The default maximum size comes from the work area, which may differ on the new screen.
    if (event->type() == QEvent::ScreenChangeInternal) ApplyTrackingSizes();
    return QWidget::event(event);
}

void TBaseForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FSkinColor);
    FPainter.Paint(painter, rect(), FTransparent, FSkinColor);
}

void TBaseForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isMaximized() && !isFullScreen()) {
        // A window as wide as the work area takes its width, and its height too when it is
        // also as high.
        const QRect work = WorkArea();
        QSize fitted = size();
        if (fitted.width() >= work.width()) {
            if (fitted.height() >= work.height()) fitted.setHeight(work.height());
            fitted.setWidth(work.width());
        }
        // This resize leads to another resizeEvent, which finds the size already fitted and stops.
        // With a work area of 1920x1040, 2000x800 becomes 1920x800, while 1500x1100 is left alone
        // here.
        if (fitted != size()) resize(fitted);
    }
    PlaceCaptionButtons();
    PlaceCornerPictures();
    UpdateMask();
    update();
}

void TBaseForm::showEvent(QShowEvent* event) {
    ApplyTrackingSizes();
    QWidget::showEvent(event);
}

void TBaseForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        StartSizing(HitTest(event->position().toPoint()), event->globalPosition().toPoint())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TBaseForm::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (FDragArea != THitArea::Default) {
        // The offset is taken from the start of the drag and in global coordinates, so steps do
        // not add up errors and the window's own movement does not disturb it.
        const QPoint d = global - FDragStart;
        QRect g = FDragGeometry;
        switch (FDragArea) {
        case THitArea::Caption:
            g.moveTopLeft(g.topLeft() + d);
            break;
        default: {
            const Qt::Edges edges = EdgesForHitArea(FDragArea);
            // Only the dragged edge moves, held so that the size stays within the limits. QRect's
            // right is left + width - 1, hence the ones: with right 499 and minimum width 200,
            // left stops at 300.
            const QSize min = minimumSize(), max = maximumSize();
            if (edges & Qt::LeftEdge)
                g.setLeft(std::clamp(g.left() + d.x(), g.right() - max.width() + 1,
                                     g.right() - min.width() + 1));
            if (edges & Qt::RightEdge)
                g.setRight(std::clamp(g.right() + d.x(), g.left() + min.width() - 1,
                                      g.left() + max.width() - 1));
            if (edges & Qt::TopEdge)
                g.setTop(std::clamp(g.top() + d.y(), g.bottom() - max.height() + 1,
                                    g.bottom() - min.height() + 1));
            if (edges & Qt::BottomEdge)
                g.setBottom(std::clamp(g.bottom() + d.y(), g.top() + min.height() - 1,
                                       g.top() + max.height() - 1));
        }
        }
        setGeometry(g);
        return;
    }
    if (event->buttons() == Qt::NoButton)
        setCursor(CursorForHitArea(HitTest(event->position().toPoint())));
    QWidget::mouseMoveEvent(event);
}

void TBaseForm::mouseReleaseEvent(QMouseEvent* event) {
    // Set only for drags run here; moves and resizes taken over by the window system leave it at
    // Default.
    if (FDragArea != THitArea::Default) {
        FDragArea = THitArea::Default;
        releaseMouse();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TBaseForm::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        ToggleMaximize();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TBaseForm::LayoutChanged() {
    FPainter.Refresh(FLayout);
    update();
}

// The offsets count from the window's right edge to the button's left edge: width 800 and offset
// 40 give x = 760. They must be applied again whenever the width changes.
void TBaseForm::PlaceCaptionButtons() {
    const int top = FSkin ? FSkin->BtnTop : 0;
    btnClose->move(width() - FCloseLeft, top);
    btnMax->move(width() - FMaxLeft, top);
    btnMin->move(width() - FMinLeft, top);
}

void TBaseForm::PlaceCornerPictures() {
    FTopRightImg->move(width() - FTopRightRight, FTopRightImg->y());
    FBottomRightImg->move(width() - FBottomRightRight, height() - FBottomRightBottom);
}

void TBaseForm::ApplyTrackingSizes() {
    setMinimumSize(FFormMinWidth, FFormMinHeight);
    if (FFormMaxWidth > 0) {
        // A maximum height counts only together with a maximum width; without one the height is
        // unlimited.
        setMaximumSize(FFormMaxWidth, FFormMaxHeight > 0 ? FFormMaxHeight : QWIDGETSIZE_MAX);
    } else {
        // Raised to the minimum size where that is larger, because std::clamp in mouseMoveEvent
        // needs its lower bound not above the upper one.
        setMaximumSize(WorkArea().size().expandedTo(minimumSize()));
    }
}

void TBaseForm::UpdateMask() {
    if (!FUseTransparentColor || FFrame.Empty() || !FLayout.Complete()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    // The key colour only matters in the corners, where the frame's rounding is.
    const TRgb key = FFrame.Current().At(0, 0);
    QRegion region(rect());
    const TGlyphDrawPlan plan = FLayout.Plan({0, 0, width(), height()});
    for (const TGlyphDrawStep& step : plan.Steps) {
        // Relies on the four corners coming first in TGlyphPiece; edge pieces are never cut out.
        if (step.Piece > gpBottomRight) continue;
        const TBitmap24& piece = FLayout.Pieces()[step.Piece];
        // Corners are not stretched, so piece pixels map one to one: with Dst at (790, 0), a key
        // pixel at (9, 0) removes window pixel (799, 0). The positions depend on the window size,
        // so resizeEvent calls this again.
        for (int y = 0; y < piece.Height; ++y)
            for (int x = 0; x < piece.Width; ++x)
                if (piece.At(x, y) == key) region -= QRect(step.Dst.X + x, step.Dst.Y + y, 1, 1);
    }
    setMask(region);
}

} // namespace ovx
