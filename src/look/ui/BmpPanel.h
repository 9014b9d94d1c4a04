#pragma once
// A panel drawn from a nine-part bitmap (toolbar, favorites bar, notice background), tintable
// with an interface colour and optionally draggable like a window frame.
#include "look/GlyphLayout.h"
#include "look/HitTest.h"
#include "look/TintedBitmap.h"
#include "look/ui/GlyphPainter.h"

#include <QWidget>

namespace ovx {

class TBmpPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBmpPanel(QWidget* parent = nullptr);
    ~TBmpPanel() override;

    // The picture (Glyph); tinting always starts again from it.
    void SetGlyph(const TBitmap24& glyph);
    bool LoadGlyph(const QString& fileName);
    const TTintedBitmap& Glyph() const { return FBitmap; }
    TGlyphLayout& GlyphLayout() { return FLayout; }
    void SetGlyphBorders(int left, int top, int right, int bottom);

    bool CanDragChangeSize() const { return FCanDragSize; }
    void SetCanDragChangeSize(bool on);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    bool AllowConvertColor() const { return FAllowConvertColor; }
    // Switching on tints with the current ConvertColor (0 gives grey tones).
    void SetAllowConvertColor(bool allow);
    int32_t ConvertColor() const { return FConvertColor; }
    void SetConvertColor(int32_t color);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    THitArea HitTest(QPoint pos) const;

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Retint();
    void LayoutChanged();

    TTintedBitmap FBitmap;
    TGlyphLayout FLayout;
    TGlyphPainter FPainter;
    bool FCanDragSize = false;
    bool FTransparent = false;
    bool FAllowConvertColor = false;
    int32_t FConvertColor = 0;
    QString FCaption;
};

} // namespace ovx
