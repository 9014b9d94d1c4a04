#pragma once
// Interface texts of the shell by message key. The language module supplies them from the
// language file; until it is connected (or when it has no text for a key) the shell's own
// Chinese defaults are used, so no button or menu is ever blank.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

using TMessageLookup = std::function<std::string(std::string_view key)>;

// Installs the language module's lookup; an empty result falls back to the default.
void SetShellMessageLookup(TMessageLookup lookup);
std::string ShellMessage(std::string_view key);
// Every key the shell has a text of its own for (the shipped language files carry them all).
std::vector<std::string> ShellMessageKeys();
// The page control's fixed texts ("完成", "正在加载", "无标题") in the current language; any
// other text (a real title or status) unchanged.
std::string ShownPageText(const std::string& text);

} // namespace ovx
