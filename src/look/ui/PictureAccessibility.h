#pragma once
// What a screen reader hears for the program's picture controls. Picture buttons and shaped
// pictures are buttons, linked labels are links; a picture without a caption is named by its
// hint, so the name follows the interface language with it. Qt's own controls keep Qt's
// interfaces.
namespace ovx {

// Installs the accessibility factory once per process; the controls' and the skinned
// window's constructors call it.
void InstallPictureAccessibility();

} // namespace ovx
