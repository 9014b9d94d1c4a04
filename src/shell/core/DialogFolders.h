#pragma once
// Where a file dialog starts: the folder last used for that kind of file, else the user's
// documents folder. A desktop launcher starts the program in the home folder, so the current
// folder says nothing about where the user keeps files.
#include <map>
#include <string>

namespace ovx {

class TDialogFolders {
public:
    // fallback: the folder for a kind not used yet (or whose folder has gone).
    explicit TDialogFolders(std::string fallback);

    std::string StartFolder(const std::string& kind) const;
    // The folder of the file the user chose for kind.
    void Remember(const std::string& kind, const std::string& chosenFile);

private:
    std::string FFallback;
    std::map<std::string, std::string> FLast;
};

// The program's folders for its dialogs, falling back to the XDG documents folder.
TDialogFolders& ProgramDialogFolders();

} // namespace ovx
