// A signal at any moment of start-up ends the real browser cleanly: before its window exists
// at once, after that through the close sequence; the next start finds no crash to report.
#include "ProgramFixture.h"

#include <csignal>

namespace ovx {
namespace {

class StartSignalTest : public test::ProgramFixture {};

TEST_F(StartSignalTest, ASignalAtAnyMomentOfStartUpEndsCleanly) {
    Server.Add("/page.html", "<html><body>page</body></html>");
    struct TCase {
        int Signal;
        int AfterMs;
    };
    for (const TCase c :
         {TCase{SIGTERM, 0}, TCase{SIGTERM, 100}, TCase{SIGTERM, 300}, TCase{SIGINT, 600},
          TCase{SIGTERM, 1000}, TCase{SIGTERM, 1800}, TCase{SIGTERM, 4000}}) {
        SCOPED_TRACE("signal " + std::to_string(c.Signal) + " after " + std::to_string(c.AfterMs) +
                     " ms");
        // The previous round's pages, closed cleanly: nothing to report unless this run fails.
        std::filesystem::remove(ConfigFile("Session"));
        QProcess& browser = Start({QString::fromStdString(Server.Url("/page.html"))});
        test::Pump(c.AfterMs);
        ::kill(pid_t(browser.processId()), c.Signal);
        ASSERT_TRUE(Ended(browser, 7000)) << "ended well before the close sequence's time limit\n"
                                          << Trace(browser);
        // At once the signal may come before the program's first instruction, and the system
        // ends it; from then on the program itself ends with success.
        if (c.AfterMs > 0) {
            EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit) << Trace(browser);
            EXPECT_EQ(browser.exitCode(), 0) << Trace(browser);
        }
        const std::string session = Session();
        EXPECT_FALSE(session.starts_with("running")) << "the next start would report a crash\n"
                                                     << session;
    }
}

} // namespace
} // namespace ovx
