// Answer files are outside input: what they carry shows, what would run does not.
#include "containers/Un_PackedForm.h"
#include "science_channel/ChannelTestEnv.h"

namespace ovx::test {
namespace {

TEST_F(TChannelTest, AnAnswerFileCarriesFormattingButRunsNothing) {
    Server.Add("/Template/plain.html", "<html><head><title>Plain</title></head><body>p</body></html>");
    Open("/Template/plain.html");
    // Each line tries another way to run code or leave the page, and the ones that run script
    // would leave their name in window.ran. The heading and the formula are the harmless part that
    // has to survive.
    const std::string hostile =
        "<h2 id='t'>Answer <b>one</b></h2><p id='f'>$\\frac{1}{2}$</p>\r\n"
        "<img id='i' src='nowhere.png' onerror='window.ran=(window.ran||\"\")+\"img\"'>\r\n"
        "<script>window.ran=(window.ran||'')+'script'</script>\r\n"
        "<a id='l' href='javascript:window.ran=\"link\"'>link</a>\r\n"
        "<meta http-equiv='refresh' content='0;url=data:text/html,away'>\r\n"
        "<svg><animate onbegin='window.ran=\"svg\"' attributeName='x' dur='1s'/></svg>\r\n";
    PendingAnswerFile = Out.Write("hostile.stp", PackContent(hostile));
    Command("about:Complete");
    // A drawn formula shows that the answer is in the page and rendered, so the checks below look
    // at the finished result.
    ASSERT_TRUE(WaitForScript("document.querySelector('#f .katex')"));
    EXPECT_EQ(Eval("document.getElementById('t').innerHTML"), "Answer <b>one</b>");
    Pump(1500); // time for an error handler, a refresh or an animation to fire
    EXPECT_EQ(Eval("String(window.ran)"), "undefined");
    // Scripts with an id are left out of the count because the channel injects its own engine
    // scripts with ids.
    EXPECT_EQ(Eval("document.querySelectorAll('script:not([id]),meta').length"), "0");
    EXPECT_EQ(Eval("String(document.getElementById('l').getAttribute('href'))"), "null");
    EXPECT_EQ(Eval("String(document.getElementById('i').getAttribute('onerror'))"), "null");
    // The refresh would have led to another address.
    EXPECT_EQ(Eval("location.pathname"), "/Template/plain.html");
}

TEST_F(TChannelTest, ADamagedAnswerFileSaysSo) {
    Server.Add("/Template/plain.html", "<html><body>p</body></html>");
    Open("/Template/plain.html");
    std::string damaged = PackContent("<p>never shown</p>");
    // Half of a packed file: it exists and can be read, but its content is incomplete.
    damaged.resize(damaged.size() / 2);
    PendingAnswerFile = Out.Write("damaged.stp", damaged);
    Command("about:Complete");
    ASSERT_TRUE(WaitForScript("document.getElementById('ovxAnswerError')"));
    EXPECT_NE(Eval("document.body.textContent").find("damaged.stp"), std::string::npos);
    // The damaged file is used up as well, so the next Complete does not try it again.
    EXPECT_FALSE(PendingAnswerFile.has_value());
}

} // namespace
} // namespace ovx::test
