// The browser's own files damaged on disk: each is set aside under a dated name (never
// deleted), started afresh, and named once in the window's notice bar.
#include "ProgramFixture.h"
#include "config/ConfigXml.h"
#include "shell/history/HistoryDb.h"

#include <regex>

namespace ovx {
namespace {

namespace fs = std::filesystem;
using test::ProcessUntil;

class OwnFilesTest : public test::ProgramFixture {
protected:
    void Put(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The file beside path that was set aside, with its bytes.
    std::optional<std::string> SetAside(const std::string& path) {
        const fs::path p(path);
        for (const auto& e : fs::directory_iterator(p.parent_path()))
            if (std::regex_match(e.path().filename().string(),
                                 std::regex(std::regex_replace(p.filename().string(),
                                                               std::regex(R"([.])"), R"(\.)") +
                                            R"(\.damaged-\d{8}-\d{6}(-\d+)?)")))
                return Read(e.path().string());
        return std::nullopt;
    }
    std::string Data(const std::string& name) const { return Temp / ("data/Orbivex/" + name); }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(OwnFilesTest, DamagedFilesAreSetAsideStartedAfreshAndNamedOnce) {
    const std::string session = "\x01\x02not a session\xff\n", look = "<Config><SkinName Va";
    const std::string history = std::string(4096, 'x'), shortcut = "\x7f\x45garbage";
    Put(ConfigFile("Session"), session);
    Put(ConfigFile("Config.XML"), look);
    Put(Data("History.db"), history);
    Put(Data("Favorites/Broken.url"), shortcut);
    Put(Data("Favorites/Good.url"), "[InternetShortcut]\r\nURL=http://127.0.0.1:1/good\r\n");

    QProcess& first = Start({"about:blank"});
    const char* names[] = {"Session", "Config.XML", "History.db", "Broken.url"};
    ASSERT_TRUE(ProcessUntil(
        [&] {
            const std::string trace = Trace(first);
            return std::all_of(std::begin(names), std::end(names), [&](const char* name) {
                return trace.find(std::string(name) + "”已损坏") != std::string::npos;
            });
        },
        60000))
        << Trace(first);
    // Kept, byte for byte, under their dated names.
    EXPECT_EQ(SetAside(ConfigFile("Session")), session);
    EXPECT_EQ(SetAside(ConfigFile("Config.XML")), look);
    EXPECT_EQ(SetAside(Data("History.db")), history);
    EXPECT_EQ(SetAside(Data("Favorites/Broken.url")), shortcut);
    EXPECT_FALSE(fs::exists(Data("Favorites/Broken.url")));
    EXPECT_TRUE(fs::exists(Data("Favorites/Good.url")));
    // Started afresh.
    EXPECT_NO_THROW(TConfigXml(App, Temp / "config/Orbivex/").Load());
    EXPECT_TRUE(THistoryDb(Data("History.db")).Valid());
    EXPECT_TRUE(ProcessUntil([&] { return Session().starts_with("running\n"); }, 10000));
    for (const char* name : names)
        EXPECT_EQ(Count(Trace(first), std::string(name) + "”已损坏"), 1u) << name;
    first.terminate();
    ASSERT_TRUE(Ended(first, 20000));

    // The next start finds nothing to say; with its skin gone it says so.
    std::string xml = Read(ConfigFile("Config.XML"));
    xml.replace(xml.find("\"Default\""), 9, "\"Gone\"");
    Put(ConfigFile("Config.XML"), xml);
    QProcess& next = Start({"about:blank"});
    EXPECT_TRUE(ProcessUntil(
        [&] { return Trace(next).find("Skins/Gone/”，使用程序自带的外观") != std::string::npos; },
        60000))
        << Trace(next);
    test::Pump(4000); // the favorites bar has been built meanwhile
    EXPECT_EQ(Trace(next).find("已损坏"), std::string::npos) << Trace(next);
    next.terminate();
    EXPECT_TRUE(Ended(next, 20000));
}

} // namespace
} // namespace ovx
