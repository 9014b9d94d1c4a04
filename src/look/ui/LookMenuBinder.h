#pragma once
// The language, skin and colour menus of the main window, wired to the look choices.
#include "look/LookController.h"

#include <QActionGroup>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

// Callbacks that post the look messages as window messages and show the save failure in an
// information box; saveConfig writes "Config.XML".
TLookController::TCallbacks QtLookCallbacks(QWidget* mainWindow,
                                            std::function<bool(const TLookState&)> saveConfig);

class TLookMenuBinder : public QObject {
    Q_OBJECT
public:
    TLookMenuBinder(TLookController& controller, QObject* parent = nullptr);

    // Empties the menu and adds one radio item per language ("A000" + index, Tag = index);
    // the current language is checked.
    void BuildLanguageMenu(QMenu* miLanguage);
    // The same for the skins ("S000" + index).
    void BuildSkinMenu(QMenu* miSkin);
    // Fills the colour menu with mic0 ... micCustom; the check mark starts on the item of the
    // colour in effect.
    void BuildColorMenu(QMenu* miColor);
    // Moves the colour mark to the item of the colour in effect.
    void CheckColorInEffect();

    // Asks for a custom colour; nothing when cancelled. By default a colour dialog with the
    // preset custom colours.
    std::function<std::optional<int32_t>(int32_t current)> ChooseCustomColor;

    QActionGroup* LanguageGroup() const { return FLanguages; }
    QActionGroup* SkinGroup() const { return FSkins; }
    QActionGroup* ColorGroup() const { return FColors; }

private:
    QActionGroup* Rebuild(QMenu* menu, QActionGroup*& group);
    // One radio item per name, named by itemName(index); choosing one calls choose.
    void BuildNameMenu(QMenu* menu, QActionGroup*& group, const std::vector<std::string>& names,
                       std::string (*itemName)(int), const std::string& current,
                       void (TLookController::*choose)(const std::string&));

    TLookController& FController;
    QActionGroup* FLanguages = nullptr;
    QActionGroup* FSkins = nullptr;
    QActionGroup* FColors = nullptr;
};

} // namespace ovx
