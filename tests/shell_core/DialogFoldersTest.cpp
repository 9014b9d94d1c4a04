/*
 * Checks where file dialogs open and how the documents folder behind that default is found. The
 * first test drives one TDialogFolders through a sequence of remembered files and deleted folders,
 * so later expectations depend on earlier steps. The second changes process-wide environment
 * variables, which TKeepEnv objects save beforehand and put back when the test leaves scope.
 */
#include "shell/core/DialogFolders.h"
#include "common/TempDir.h"
#include "platform/InstalledProgram.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace ovx;

TEST(DialogFolders, EachKindStartsWhereItWasLastUsedElseInDocuments) {
    test::TTempDir dir;
    const std::string docs = dir / "Documents/", papers = dir / "papers", pics = dir / "pics";
    for (const std::string& d : {docs, papers, pics})
        std::filesystem::create_directories(d);
    TDialogFolders folders(docs);
    EXPECT_EQ(folders.StartFolder("*.png"), docs);
    // Remember takes the path of a file, and StartFolder answers with its folder, without a
    // closing slash. The documents folder comes back with the slash it was given.
    folders.Remember("*.png", pics + "/shot.png");
    folders.Remember("*.stp", papers + "/exam.stp");
    EXPECT_EQ(folders.StartFolder("*.png"), pics);
    EXPECT_EQ(folders.StartFolder("*.stp"), papers);
    EXPECT_EQ(folders.StartFolder("*.html"), docs) << "another kind keeps its own start";
    // A folder that has gone since: back to the documents folder.
    std::filesystem::remove_all(pics);
    EXPECT_EQ(folders.StartFolder("*.png"), docs);
    // No documents folder at all: its parent, the home folder.
    std::filesystem::remove_all(docs);
    EXPECT_EQ(folders.StartFolder("*.png"), dir.Path());
}

// Puts an environment variable back as it was when the test ends.
struct TKeepEnv {
    explicit TKeepEnv(const char* name) : Name(name) {
        // Value is a copy, since a later setenv may change the text getenv points to. Had tells a
        // variable set to empty text from one that was not set.
        if (const char* v = std::getenv(name)) Value = v, Had = true;
    }
    ~TKeepEnv() { Had ? setenv(Name, Value.c_str(), 1) : unsetenv(Name); }
    const char* Name;
    std::string Value;
    bool Had = false;
};

TEST(DialogFolders, DocumentsFolderFromTheEnvironmentOrUserDirs) {
    TKeepEnv keep[] = {TKeepEnv("HOME"), TKeepEnv("XDG_CONFIG_HOME"),
                       TKeepEnv("XDG_DOCUMENTS_DIR")};
    test::TTempDir dir;
    const std::string home = dir / "home", config = dir / "config";
    std::filesystem::create_directories(config);
    dir.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(UserDocumentsDir(), home + "/Papers/");
    // The variable wins over the user-dirs.dirs entry, which is still on disk here.
    setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(UserDocumentsDir(), "/srv/docs/");
    unsetenv("XDG_DOCUMENTS_DIR");
    std::filesystem::remove(config + "/user-dirs.dirs");
    EXPECT_EQ(UserDocumentsDir(), home + "/Documents/");
}
