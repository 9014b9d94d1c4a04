#include "account/ui/AccountTexts.h"

#include "look/MessageList.h"

#include <cstring>

namespace ovx {

QString DefaultAccountText(const char* key) {
    const std::string text = Msg(key);
    if (!text.empty()) return QString::fromStdString(text);
    // Before a language file is applied the Chinese texts stand in.
    if (std::strcmp(key, "sLoginCaption") == 0) return QStringLiteral("登录Vorix");
    if (std::strcmp(key, "sUserIDError") == 0) return QStringLiteral("请输入正确的Vorix号！");
    if (std::strcmp(key, "sError") == 0) return QStringLiteral("错误");
    if (std::strcmp(key, "sLoggingIn") == 0) return QStringLiteral("正在登录…");
    if (std::strcmp(key, "sLoginNoAnswer") == 0)
        return QStringLiteral("服务器没有响应，请稍后再试。");
    if (std::strcmp(key, "sLoginWrongAnswer") == 0)
        return QStringLiteral("服务器的回答无法识别，登录没有完成。");
    return {};
}

} // namespace ovx
