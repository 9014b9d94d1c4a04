#pragma once
// A fresh private folder for the files of one command (its attachments), removed with
// everything in it when the command is done. Names from pages then never reach files of
// other commands or of the program.
#include <string>

namespace ovx {

class TCommandFolder {
public:
    // Makes "<parent>cmd-XXXXXX/", readable by the user alone; Path() is empty on failure.
    explicit TCommandFolder(const std::string& parent);
    ~TCommandFolder();
    TCommandFolder(const TCommandFolder&) = delete;
    TCommandFolder& operator=(const TCommandFolder&) = delete;

    const std::string& Path() const { return FPath; } // with a trailing '/'

private:
    std::string FPath;
};

} // namespace ovx
