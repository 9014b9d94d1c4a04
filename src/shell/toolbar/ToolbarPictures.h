#pragma once
// The toolbar's pictures, drawn by the program itself and looked up by resource name
// ("Back_N", "Home_H", "IE_D" ...): _N normal, _H hover, _D pressed or switched on.
#include <QPixmap>
#include <QString>

namespace ovx {

QPixmap ToolbarPicture(const QString& name, int size = 24);

} // namespace ovx
