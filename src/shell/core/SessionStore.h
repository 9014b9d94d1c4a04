#pragma once
// The pages of the running program, kept on disk so that the next start can open them again:
// after a crash or a kill (the file still says "running") it offers to, and with the option
// on it always does.
#include <string>
#include <vector>

namespace ovx {

struct TSessionPage {
    std::string Url;
    bool IE = false; // the compatibility engine
    bool operator==(const TSessionPage&) const = default;
};

struct TPreviousSession {
    std::vector<TSessionPage> Pages;
    bool EndedWithoutClosing = false; // crashed, killed, or the machine went down
    // The new name of a file that was not a session list (set aside, never deleted).
    std::string SetAside;
};

class TSessionStore {
public:
    explicit TSessionStore(std::string fileName);

    // What the previous run left (read before the new run marks itself running). A file that
    // is no session list is renamed out of the way.
    TPreviousSession Previous() const;
    // Records the pages of this run; the file says "running" until Closed.
    bool Save(const std::vector<TSessionPage>& pages);
    // The close sequence has run: the pages stay for the next start, marked as closed.
    bool Closed();
    const std::string& FileName() const { return FFileName; }

private:
    bool Write(bool running) const;

    std::string FFileName;
    std::vector<TSessionPage> FPages;
};

} // namespace ovx
