#include "account/ui/AccountTexts.h"

#include <cstring>

namespace ovx {

QString DefaultAccountText(const char* key) {
    if (std::strcmp(key, "sLoginCaption") == 0) return QStringLiteral("登录Vorix");
    if (std::strcmp(key, "sUserIDError") == 0) return QStringLiteral("Vorix号必须是数字！");
    if (std::strcmp(key, "sError") == 0) return QStringLiteral("错误");
    return {};
}

} // namespace ovx
