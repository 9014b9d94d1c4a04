#pragma once
// What the main window does on the look messages: 1026 reloads the skin, 1025 applies the
// interface colour to the frame, the toolbar panel and the picture Image1.
#include "look/ui/BaseForm.h"

#include <QLabel>
#include <QString>

namespace ovx {

class TBmpPanel;

struct TLookTargets {
    TBaseForm* Form = nullptr;
    TBmpPanel* Toolbar = nullptr; // may be null
    QLabel* Image1 = nullptr;     // may be null
};

// 1026: loads the "BrowserForm" section of the skin folder's "Config.ini", allows tinting,
// applies color (0: the skin's own frame) and makes the top-left colour see-through.
TSkinLoad ReloadWindowSkin(TBaseForm* form, const QString& skinFolder, int32_t color);

// 1025, steps 1 and 2: with a colour other than 0 everything is tinted from the skin's own
// pictures; with 0 "I2.bmp" and "Toolbar.bmp" come back untinted.
void ApplyInterfaceColor(const TLookTargets& targets, const QString& skinFolder, int32_t color);

} // namespace ovx
