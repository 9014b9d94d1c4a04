#pragma once
// Sizing the frameless main window from its edges and corners. The page, the tab strip and
// the status row reach to the window's edge, so the window itself never sees the mouse
// there: this filter watches the mouse over every control of the window, shows the sizing
// cursor along the border and starts sizing on a press (the window system's own sizing
// where there is one, the window's own otherwise).
#include <QObject>

namespace ovx {

class TBaseForm;

class TEdgeSizer : public QObject {
public:
    explicit TEdgeSizer(TBaseForm& form);
    ~TEdgeSizer() override;

    static constexpr int kBorder = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCursor(Qt::CursorShape shape);
    void ClearCursor();

    TBaseForm& FForm;
    bool FCursorShown = false;
    Qt::CursorShape FShape = Qt::ArrowCursor;
};

} // namespace ovx
