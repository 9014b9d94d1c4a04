#include "shell/core/SessionStore.h"

#include "platform/Paths.h"
#include "shell/core/DamagedFiles.h"

#include <sstream>

namespace ovx {
namespace {

constexpr char kRunning[] = "running";
constexpr char kClosed[] = "closed";

} // namespace

TSessionStore::TSessionStore(std::string fileName) : FFileName(std::move(fileName)) {}

TPreviousSession TSessionStore::Previous() const {
    TPreviousSession previous;
    std::string data;
    if (!ReadWholeFile(FFileName, data)) return previous;
    std::istringstream in(data);
    std::string line;
    if (!std::getline(in, line)) return previous;
    if (line != kRunning && line != kClosed) {
        previous.SetAside = SetAsideDamagedFile(FFileName);
        return previous;
    }
    previous.EndedWithoutClosing = line == kRunning;
    while (std::getline(in, line)) {
        // "IE<TAB>address" or "Webkit<TAB>address"; anything else is not ours.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 >= line.size()) continue;
        const std::string engine = line.substr(0, tab);
        if (engine != "IE" && engine != "Webkit") continue;
        previous.Pages.push_back({line.substr(tab + 1), engine == "IE"});
    }
    return previous;
}

bool TSessionStore::Save(const std::vector<TSessionPage>& pages) {
    FPages = pages;
    return Write(true);
}

bool TSessionStore::Closed() {
    return Write(false);
}

bool TSessionStore::Write(bool running) const {
    std::string text = std::string(running ? kRunning : kClosed) + "\n";
    for (const TSessionPage& page : FPages) {
        // An address never holds a line break; one that did would split the entry.
        if (page.Url.empty() || page.Url.find_first_of("\r\n") != std::string::npos) continue;
        text += (page.IE ? "IE\t" : "Webkit\t") + page.Url + "\n";
    }
    // Written whole into a new file and renamed: a crash while writing leaves the old list.
    return WriteFileAtomic(FFileName, text, 0600);
}

} // namespace ovx
