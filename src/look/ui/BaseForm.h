#pragma once
// The skinned window: no system frame; frame, caption buttons and corner pictures come from a
// skin folder, and the window moves, sizes, maximises and minimises itself.
#include "look/GlyphLayout.h"
#include "look/HitTest.h"
#include "look/SkinDescription.h"
#include "look/TintedBitmap.h"
#include "look/ui/GlyphPainter.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ovx {

class TPngButton;

enum class TSkinLoad {
    Applied,
    Skipped, // no description file, or its section names no frame picture
    Failed   // the frame picture could not be read; the window is unchanged
};

class TBaseForm : public QWidget {
    Q_OBJECT
public:
    explicit TBaseForm(QWidget* parent = nullptr);
    ~TBaseForm() override;

    TSkinLoad LoadSkin(const QString& skinFileName, const QString& formStyle);
    const QString& SkinFileName() const { return FSkinFileName; }
    const QString& FormStyle() const { return FFormStyle; }
    // Folder of the loaded skin, with a trailing '/'; empty before a skin was applied.
    QString SkinFolder() const;

    // Tints the frame with color (0: back to the skin's own frame). Only while allowed.
    void ChangeUIColor(int32_t color);
    bool AllowConvertColor() const { return FAllowConvertColor; }
    void SetAllowConvertColor(bool allow);
    int32_t ConvertColor() const { return FConvertColor; }
    void SetConvertColor(int32_t color);

    // Pixels of the frame's top-left colour become see-through (the window mask).
    void SetTransparentColorFromFrame(bool on = true);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);

    QColor SkinColor() const { return FSkinColor; }
    const TGlyphLayout& Layout() const { return FLayout; }
    const TTintedBitmap& Frame() const { return FFrame; }
    const std::optional<TSkinDescription>& Skin() const { return FSkin; }

    void SetFormMinSize(int width, int height);
    // 0 for the width means "the work area".
    void SetFormMaxSize(int width, int height);
    int FormMaxWidth() const { return FFormMaxWidth; }
    void SetTitleClickMargins(int left, int right);
    int TitleClickLeft() const { return FTitleClickLeft; }
    int TitleClickRight() const { return FTitleClickRight; }
    bool CanSetSize() const { return FCanSetSize; }
    void SetCanSetSize(bool on);

    // The area under a client point; OnNCHITTEST may change the answer.
    THitArea HitTest(QPoint pos) const;
    std::function<void(QPoint pos, THitArea& area)> OnNCHITTEST;

    TPngButton* BtnMin() const { return btnMin; }
    TPngButton* BtnMax() const { return btnMax; }
    TPngButton* BtnClose() const { return btnClose; }
    QLabel* IconImage() const { return FIcon; }
    QLabel* TopRightImage() const { return FTopRightImg; }
    QLabel* BottomRightImage() const { return FBottomRightImg; }

    // The maximise button's action: restore when the window fills the work area, else maximise.
    void ToggleMaximize();
    // Starts moving the window with the mouse (for drag areas of derived windows).
    void StartMove(QPoint globalPos);
    // Starts sizing (or moving, for the caption) from a press at globalPos: through the window
    // system where it can, else by following the mouse here. False for Default.
    bool StartSizing(THitArea area, QPoint globalPos);
    QRect WorkArea() const;

protected:
    // Window messages (WM_USER + n) posted to this window.
    virtual void WindowMessage(int message, qintptr wParam, qintptr lParam) {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void LayoutChanged();
    void TakeSkinColor();
    void PlaceCaptionButtons();
    void PlaceCornerPictures();
    void LoadCaptionPictures(TPngButton* button, const QString& prefix);
    void SetCornerPicture(QLabel* label, const std::string& fileName);
    void ApplyTrackingSizes();
    void UpdateMask();

    int FFormMinWidth = 272, FFormMinHeight = 350;
    int FFormMaxWidth = 0, FFormMaxHeight = 0;
    QString FSkinFileName;
    QString FFormStyle;
    QColor FSkinColor;
    int FTitleClickRight = 105, FTitleClickLeft = 0;
    TPngButton* btnMin = nullptr;
    TPngButton* btnMax = nullptr;
    TPngButton* btnClose = nullptr;
    int FCloseLeft = 0, FMaxLeft = 0, FMinLeft = 0;
    int FbtnHeight = 0;
    QLabel* FIcon = nullptr;
    QLabel* FTempBtn = nullptr;
    QLabel* FTopRightImg = nullptr;
    QLabel* FBottomRightImg = nullptr;
    TTintedBitmap FFrame;
    TGlyphLayout FLayout;
    TGlyphPainter FPainter;
    bool FTransparent = false;
    bool FAllowConvertColor = false;
    int32_t FConvertColor = 0;
    bool FCanSetSize = true;
    bool FUseTransparentColor = false;
    std::optional<TSkinDescription> FSkin;
    int FTopRightRight = 0, FBottomRightRight = 0, FBottomRightBottom = 0;

    // Moving or sizing by hand where the window system cannot do it for us.
    THitArea FDragArea = THitArea::Default;
    QPoint FDragStart;
    QRect FDragGeometry;
};

} // namespace ovx
