#pragma once
// The process-wide list of interface texts, filled from the Messages section of the current
// language file. A key that is not there reads as an empty text.
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovx {

class TMessageList {
public:
    // Empty text when the key is missing. Keys ignore ASCII letter case.
    std::string Get(std::string_view key) const;
    bool Contains(std::string_view key) const;
    // Replaces the whole list; of repeated keys the first one counts.
    void Assign(const std::vector<std::pair<std::string, std::string>>& lines);
    void Clear();
    size_t Count() const;

private:
    mutable std::shared_mutex FLock;
    std::unordered_map<std::string, std::string> FValues; // key folded to lower case
};

// The one list of the process, empty until a language is applied.
TMessageList& Messages();
inline std::string Msg(std::string_view key) {
    return Messages().Get(key);
}
// The text of key, or builtIn when the current language has none.
inline std::string MsgOr(std::string_view key, const char* builtIn) {
    std::string text = Msg(key);
    return text.empty() ? std::string(builtIn) : text;
}

// Every key the program reads from the list; each shipped language file defines all of them.
extern const std::vector<std::string_view> kProgramMessageKeys;

} // namespace ovx
