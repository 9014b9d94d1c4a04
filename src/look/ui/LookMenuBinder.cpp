/*
 * Builds the language, skin and colour menus as exclusive radio groups and passes the user's
 * choice to the TLookController. The binder stores no choice itself: check marks are set from the
 * controller's state when a menu is built, and the colour mark is set again after a skin choice.
 * QtLookCallbacks supplies the other direction, turning the controller's requests into window
 * messages and an information box.
 */
#include "look/ui/LookMenuBinder.h"

#include "look/LanguageFile.h"
#include "look/LookMenus.h"
#include "look/ui/QtBitmap.h"
#include "look/ui/WindowMessage.h"

#include <QColorDialog>
#include <QMessageBox>

namespace ovx {

TLookController::TCallbacks QtLookCallbacks(QWidget* mainWindow,
                                            std::function<bool(const TLookState&)> saveConfig) {
    // A QPointer turns null when the window is destroyed, so callbacks kept longer than the window
    // hold no dangling pointer.
    QPointer<QWidget> main(mainWindow);
    TLookController::TCallbacks callbacks;
    callbacks.PostToAllWindows = [](int message) { PostWindowMessageToAll(message); };
    callbacks.PostToMainWindow = [main](int message) { PostWindowMessage(main, message); };
    callbacks.SaveConfig = std::move(saveConfig);
    callbacks.ShowInfo = [main](const std::string& text, const std::string& caption) {
        QMessageBox::information(main, QString::fromStdString(caption),
                                 QString::fromStdString(text));
    };
    return callbacks;
}

// The controller is held by reference and must outlive the binder.
TLookMenuBinder::TLookMenuBinder(TLookController& controller, QObject* parent)
    : QObject(parent), FController(controller) {
    ChooseCustomColor = [](int32_t current) -> std::optional<int32_t> {
        int slot = 0;
        // The slot advances only for a preset that parses, so the dialog's custom colours have no
        // gaps: if the second of three fails, the third lands in slot 1.
        for (std::string_view preset : kCustomColorPresets)
            if (auto color = ParseCustomColorPreset(preset))
                QColorDialog::setCustomColor(slot++, ColorValueToQColor(*color));
        const QColor chosen = QColorDialog::getColor(ColorValueToQColor(current));
        // A cancelled dialog returns an invalid colour.
        if (!chosen.isValid()) return std::nullopt;
        return QColorToColorValue(chosen);
    };
}

// clear() deletes the old actions the menu owns, then the old group goes. The group is passed by
// reference so that the member points to the new one; on the first build it is null and delete
// does nothing.
QActionGroup* TLookMenuBinder::Rebuild(QMenu* menu, QActionGroup*& group) {
    menu->clear();
    delete group;
    group = new QActionGroup(menu);
    group->setExclusive(true);
    return group;
}

void TLookMenuBinder::BuildNameMenu(QMenu* menu, QActionGroup*& group,
                                    const std::vector<std::string>& names,
                                    std::string (*itemName)(int), const std::string& current,
                                    void (TLookController::*choose)(const std::string&)) {
    Rebuild(menu, group);
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(names[i]));
        item->setObjectName(QString::fromStdString(itemName(static_cast<int>(i))));
        item->setData(static_cast<int>(i));
        item->setCheckable(true);
        item->setActionGroup(group);
        // If current is not among the names, no item is checked.
        item->setChecked(names[i] == current);
        // With this as the context object, the connection ends when the binder is destroyed.
        connect(item, &QAction::triggered, this, [this, item, choose] {
            item->setChecked(true);
            (FController.*choose)(item->text().toStdString());
            // A new skin starts without tint: the colour mark follows.
            if (choose == &TLookController::ChooseSkin) CheckColorInEffect();
        });
    }
}

void TLookMenuBinder::BuildLanguageMenu(QMenu* miLanguage) {
    BuildNameMenu(miLanguage, FLanguages, ListLanguages(FController.ProgramDir()),
                  &LanguageItemName, FController.State().Language,
                  &TLookController::ChooseLanguage);
}

void TLookMenuBinder::BuildSkinMenu(QMenu* miSkin) {
    BuildNameMenu(miSkin, FSkins, ListSkins(FController.ProgramDir()), &SkinItemName,
                  FController.State().SkinName, &TLookController::ChooseSkin);
}

void TLookMenuBinder::CheckColorInEffect() {
    // The colour menu may not have been built yet.
    if (!FColors) return;
    const int tag = ColorMenuTag(FController.State().UIMainColor);
    // The exclusive group unchecks the previous item. setChecked does not emit triggered, so
    // ChooseColor is not run again.
    for (QAction* item : FColors->actions())
        if (item->data().toInt() == tag) item->setChecked(true);
}

void TLookMenuBinder::BuildColorMenu(QMenu* miColor) {
    QActionGroup* group = Rebuild(miColor, FColors);
    for (const TColorMenuItem& entry : kColorMenuItems) {
        QAction* item = miColor->addAction(
            QString::fromUtf8(entry.Caption.data(), static_cast<int>(entry.Caption.size())));
        item->setObjectName(
            QString::fromLatin1(entry.Name.data(), static_cast<int>(entry.Name.size())));
        item->setData(entry.Tag);
        item->setCheckable(true);
        item->setActionGroup(group);
        // The mark shows the colour in effect, also after a restart.
        item->setChecked(entry.Tag == ColorMenuTag(FController.State().UIMainColor));
        const int tag = entry.Tag;
        connect(item, &QAction::triggered, this, [this, item, tag] {
            // Stays empty for the fixed colours and after a cancelled dialog; ChooseColor is
            // called in each case.
            std::optional<int32_t> custom;
            if (tag == kCustomColorTag && ChooseCustomColor)
                custom = ChooseCustomColor(FController.State().UIMainColor);
            item->setChecked(true);
            FController.ChooseColor(tag, custom);
        });
    }
}

} // namespace ovx
