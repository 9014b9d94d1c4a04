/*
 * Recolours the main window from skin files. ReloadWindowSkin loads the frame's skin again before
 * colouring it; ApplyInterfaceColor keeps the loaded frame skin and recolours frame, toolbar and
 * picture, passing over null targets. Both join file names straight onto skinFolder, so it must
 * end with a path separator.
 */
#include "look/ui/LookApply.h"

#include "look/Tint.h"
#include "look/ui/BmpPanel.h"
#include "look/ui/QtBitmap.h"

namespace ovx {

TSkinLoad ReloadWindowSkin(TBaseForm* form, const QString& skinFolder, int32_t color) {
    const TSkinLoad result =
        form->LoadSkin(skinFolder + QStringLiteral("Config.ini"), QStringLiteral("BrowserForm"));
    form->SetAllowConvertColor(true);
    form->ChangeUIColor(color);
    // Comes after the colour change, so the see-through colour is taken from the frame as now
    // coloured.
    form->SetTransparentColorFromFrame();
    return result;
}

void ApplyInterfaceColor(const TLookTargets& targets, const QString& skinFolder, int32_t color) {
    if (targets.Form) {
        targets.Form->SetAllowConvertColor(true);
        targets.Form->ChangeUIColor(color);
        targets.Form->SetTransparentColorFromFrame();
    }
    const QString toolbarFile = skinFolder + QStringLiteral("Toolbar.bmp");
    const QString imageFile = skinFolder + QStringLiteral("I2.bmp");
    if (targets.Toolbar) {
        if (color != 0) {
            targets.Toolbar->SetAllowConvertColor(true);
            targets.Toolbar->SetConvertColor(color);
        } else {
            // Conversion goes off before the file is loaded again, so the glyph comes in with its
            // own colours.
            targets.Toolbar->SetAllowConvertColor(false);
            targets.Toolbar->LoadGlyph(toolbarFile);
        }
    }
    if (targets.Image1) {
        // Always from the skin's own picture, so a second colour does not tint the first.
        TBitmap24 picture = LoadBitmap24(imageFile);
        // A missing or unreadable picture file leaves the label's present picture in place.
        if (!picture.Empty()) {
            if (color != 0) TintBitmap(picture, color);
            targets.Image1->setPixmap(QPixmap::fromImage(ToQImage(picture)));
        }
    }
}

} // namespace ovx
