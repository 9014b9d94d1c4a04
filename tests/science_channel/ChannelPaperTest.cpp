// Exam papers through the command channel: the login gate, saving, fetching papers and
// attachments through the compatibility profile, and the rules for names pages hand over.
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"
#include "science_channel/ChannelTestEnv.h"

#include <QProcess>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>

namespace ovx::test {
namespace {

// The entries of a paper as ovxpack lists them, in order.
std::vector<std::string> ListPaper(const std::string& file) {
    // Only the six names in the loop below can be reported, so an entry with another name is
    // silently missing from the result. A test that adds a new attachment name has to add it there
    // too, or its comparison fails.
    QProcess p;
    p.start(QString::fromStdString(std::string(std::getenv("OVX_TOOLS_DIR")) + "/ovxpack"),
            {"list", QString::fromStdString(file)});
    EXPECT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<std::string> names;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        for (const char* entry : {"Body.txt", "Rule.txt", "x.mp3", "7.png", "a1.mp3", "b2.jpg"})
            if (line.contains(entry)) names.push_back(entry);
    return names;
}

// The file is loaded from disk on each call and the entry comes back as bytes, so a byte-order
// mark or a line ending shows up in a comparison.
std::string Entry(const std::string& file, const std::string& name) {
    TDoc2Files paper;
    paper.LoadFromFile(file);
    std::string bytes;
    paper.SaveToStream(paper.GetFileNo(name), bytes);
    return bytes;
}

// The paper text breaks its line with a bare LF, which lets a test see the change to CRLF.
// ChangeComplete counts its calls in "changed", so a script can ask whether the channel reported
// back to the page. The attachment list starts empty, and tests fill it by script.
const char kPaperPage[] = R"(<html><body>
<textarea id="getpaper">第一题 1+1=?
Second line</textarea>
<textarea id="DownloadSEP">Paper with sound</textarea>
<textarea id="MP3Download"></textarea>
<input id="URL_FileName" value="/paper.bin">
<script>var changed=0;function ChangeComplete(){changed++;}</script>
</body></html>)";

TEST_F(TChannelTest, PaperCommandsAskForALoginFirst) {
    Server.Add("/p.html", kPaperPage);
    Open("/p.html");
    // Account is still 0 here, which stands for nobody logged in. The dialog would answer with a
    // usable path, so a command that slipped past the gate would leave a file in Out and fail the
    // last check.
    SaveAnswer = Out / "never";
    for (const char* command :
         {"about:LX_getPaper", "about:LX_DownloadPaper", "about:LX_DownloadSEP",
          "about:LX_DownloadSPD_File", "about:LX_DownloadSEP_File"}) {
        SCOPED_TRACE(command);
        Errors.clear();
        Posted.clear();
        Command(command);
        // The posted message is what the test waits for, and the error is compared right after it,
        // so the error has to be shown by the time the message is posted.
        ASSERT_TRUE(WaitFor([&] { return !Posted.empty(); }));
        EXPECT_EQ(Errors, std::vector<std::string>{"提示|请先使用Vorix号登录！"});
        EXPECT_EQ(Posted, std::vector<int>{1031});
    }
    // Absence cannot be waited for, so the loop runs a little longer to give a late dialog or file
    // the chance to appear.
    Pump(300);
    EXPECT_TRUE(Asked.empty());
    EXPECT_TRUE(std::filesystem::is_empty(Out.Path()));
}

TEST_F(TChannelTest, GetPaperSavesBodyAndRuleInOrderWithTheExtensionRule) {
    Server.Add("/p.html", kPaperPage);
    Open("/p.html");
    Account = 12345;
    // Files of the same names in the working folder are not touched.
    const std::string cwdBody = std::filesystem::current_path() / "Body.txt";
    // Whether the file was there beforehand is remembered, because the test may run in a folder
    // that has one; only a change counts.
    const bool hadBody = std::filesystem::exists(cwdBody);

    // The extension is added unless the name already ends in it, whatever the case: "exam" becomes
    // "exam.sep", "Upper.SEP" stays as it is, and "other.txt" keeps its foreign ending and becomes
    // "other.txt.sep".
    const struct {
        std::string answer, expected;
    } rows[] = {{Out / "exam", Out / "exam.sep"},
                {Out / "Upper.SEP", Out / "Upper.SEP"},
                {Out / "other.txt", Out / "other.txt.sep"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        Asked.clear();
        SaveAnswer = row.answer;
        Command("about:LX_getPaper");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(row.expected); }));
        EXPECT_EQ(Asked, std::vector<std::string>{"sep|*.sep"});
    }
    EXPECT_EQ(ListPaper(Out / "exam.sep"), (std::vector<std::string>{"Body.txt", "Rule.txt"}));
    TDoc2Files paper;
    paper.LoadFromFile(Out / "exam.sep");
    EXPECT_EQ(paper.Head.CreateWay, 1);
    // The account number is stored twice, as the owner in the head and as the line "12345" in
    // Rule.txt, which the head names as its ReadFile.
    EXPECT_EQ(paper.Head.OwnerID, 12345u);
    EXPECT_EQ(paper.Head.Version, 1);
    EXPECT_EQ(paper.Head.ReadFile, "Rule.txt");
    EXPECT_EQ(paper.GetGroup(0), 0);
    // Each LF of the page's text is saved as CRLF, and the last line gets one as well although the
    // textarea ends without a break.
    EXPECT_EQ(paper.GetFileText("Body.txt"), "第一题 1+1=?\r\nSecond line\r\n");
    EXPECT_EQ(Entry(Out / "exam.sep", "Rule.txt"), "12345\r\n");
    EXPECT_EQ(std::filesystem::exists(cwdBody), hadBody);

    // A cancelled dialog saves nothing.
    SaveAnswer.clear();
    Asked.clear();
    Command("about:LX_getPaper");
    ASSERT_TRUE(WaitFor([&] { return !Asked.empty(); }));
    EXPECT_FALSE(std::filesystem::exists(Out / ".sep"));
}

// A paper saved to a full disk is reported with the file and the reason; nothing is left.
TEST_F(TChannelTest, APaperThatDoesNotFitOnTheDiskIsReported) {
    const std::string disk = Out / "disk";
    std::filesystem::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Declared only after the mount succeeded, so a skipped test unmounts nothing. The destructor
    // also runs when an ASSERT leaves the test early, and before the fixture removes its temporary
    // folders; MNT_DETACH lets go even if something in there is still open.
    struct TUnmount {
        std::string Folder;
        ~TUnmount() { ::umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{disk};
    {
        // Flushing after each block makes a full disk show up in the loop condition instead of
        // staying hidden in the stream's buffer. At most 16 blocks of 4096 bytes fit into 64k, so
        // the loop ends quickly.
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    Server.Add("/p.html", kPaperPage);
    Open("/p.html");
    Account = 12345;
    SaveAnswer = disk + "/exam.sep";
    Command("about:LX_getPaper");
    ASSERT_TRUE(WaitFor([&] { return !NotSaved.empty(); }));
    EXPECT_EQ(NotSaved, (std::vector<std::pair<std::string, int>>{{disk + "/exam.sep", ENOSPC}}));
    EXPECT_FALSE(std::filesystem::exists(disk + "/exam.sep"));
}

TEST_F(TChannelTest, DownloadPaperSavesDirectlyOnlyForMakerPagesIntoRealFolders) {
    // The same page is served at two addresses, so the address alone decides whether it counts as
    // a maker page. The fields follow the closing html tag, and the parser still puts them into
    // the body.
    const std::string page = std::string(kPaperPage) +
                             "<input id=DownloadPaper value='Direct paper'>"
                             "<input id=FilePath value=''><input id=FileName value=''>";
    Server.Add("/maker/p.html", page.c_str());
    Server.Add("/elsewhere/p.html", page.c_str());
    Account = 7;
    // Both values are pasted into single-quoted script strings, so they must not contain quotes or
    // backslashes. The closing empty string keeps the script's result trivial.
    const auto setTarget = [&](const std::string& folder, const std::string& name) {
        Eval("document.getElementById('FilePath').value=" + std::string("'") + folder +
             "';document.getElementById('FileName').value='" + name + "';''");
    };

    Open("/maker/p.html");
    setTarget(Out.Path(), "direct");
    Command("about:LX_DownloadPaper");
    // The page hears of a direct save through ChangeComplete, called exactly once. Waiting for
    // that call also means the file can be checked straight away.
    ASSERT_TRUE(WaitForScript("changed==1"));
    EXPECT_TRUE(std::filesystem::exists(Out / "direct.spd"));
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Saved, std::vector<std::string>{Out / "direct.spd"}) << "the user is told";

    // Names that leave the folder, or a folder that is not there, get the dialog instead.
    SaveAnswer = Out / "asked1";
    for (const auto& target : std::vector<std::pair<std::string, std::string>>{
             {Out.Path(), "../escaped"}, {Out / "nofolder", "x"}, {Out.Path(), ""}}) {
        SCOPED_TRACE(target.second);
        // Cleared on each round, so the comparison below proves exactly one question for each
        // target.
        Asked.clear();
        setTarget(target.first, target.second);
        Command("about:LX_DownloadPaper");
        ASSERT_TRUE(WaitFor([&] { return !Asked.empty(); }));
        EXPECT_EQ(Asked, std::vector<std::string>{"spd|*.spd"});
    }
    EXPECT_FALSE(std::filesystem::exists(Out.Path() + "/../escaped.spd"));

    // Any other site may not write files without a question.
    Open("/elsewhere/p.html");
    setTarget(Out.Path(), "quiet");
    Asked.clear();
    SaveAnswer = Out / "asked2";
    Command("about:LX_DownloadPaper");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "asked2.spd"); }));
    EXPECT_EQ(Asked, std::vector<std::string>{"spd|*.spd"});
    EXPECT_FALSE(std::filesystem::exists(Out / "quiet.spd"));
    // Opening the second page started its counter at 0 again, and a save through the dialog does
    // not call ChangeComplete.
    EXPECT_EQ(Eval("changed"), "0");
    // The list still holds the direct save from above, so only its last element is compared;
    // back() on an empty list would be undefined, hence the ASSERT.
    ASSERT_FALSE(Saved.empty());
    EXPECT_EQ(Saved.back(), Out / "asked2.spd");
}

TEST_F(TChannelTest, DownloadSEPFetchesAttachmentsThroughTheProfile) {
    Server.Add("/p.html", kPaperPage);
    Server.Add("/a1.mp3", QByteArray(40000, 'A'), "audio/mpeg");
    Server.Add("/b2.jpg", QByteArray("\xff\xd8jpeg-bytes", 12), "image/jpeg");
    Open("/p.html");
    Account = 99;
    // The capture has to exist before the command runs, because the names of the temporary files
    // are checked through the trace.
    TTraceCapture trace;
    // Two attachments are served. The third has an ID that climbs out of the folder and an address
    // the server does not know, so it fails to load; the paper must still be saved with the other
    // two, and without an error message.
    const std::string list = "[{\"ID\":\"a1\",\"Type\":\"mp3\",\"URL\":\"" + Server.Url("/a1.mp3") +
                             "\"},{\"ID\":\"b2\",\"Type\":\"jpg\",\"URL\":\"" +
                             Server.Url("/b2.jpg") +
                             "\"},{\"ID\":\"../../x\",\"Type\":\"mp3\","
                             "\"URL\":\"" +
                             Server.Url("/missing.mp3") + "\"}]";
    Eval("document.getElementById('MP3Download').value=" + std::string("'") + list + "';''");
    SaveAnswer = Out / "sound";
    Command("about:LX_DownloadSEP");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "sound.sep"); }, 30000));
    EXPECT_EQ(ListPaper(Out / "sound.sep"),
              (std::vector<std::string>{"Body.txt", "Rule.txt", "a1.mp3", "b2.jpg"}));
    EXPECT_EQ(Entry(Out / "sound.sep", "a1.mp3"), std::string(40000, 'A'));
    // Each command fetches into a folder of its own inside the temporary folder.
    EXPECT_TRUE(trace.ContainsSubstring("即将下载附件:" + Server.Url("/a1.mp3") + ":" +
                                        Attachments.Path() + "/cmd-"));
    EXPECT_TRUE(trace.ContainsSubstring("/b2.jpg")) << "the second attachment";
    EXPECT_TRUE(
        trace.ContainsSubstring("试卷附加文件下载成功:fileName=" + Attachments.Path() + "/cmd-"));
    // "../../x" became a plain name inside the attachment folder; nothing was written above it.
    EXPECT_FALSE(std::filesystem::exists(Attachments.Path() + "/../../x.mp3"));
    EXPECT_FALSE(std::filesystem::exists(Attachments.Path() + "/../x.mp3"));
    EXPECT_TRUE(Errors.empty());

    // A list that is not JSON: the message, then the paper without attachments.
    Eval("document.getElementById('MP3Download').value='[{\"ID\":1,';''");
    SaveAnswer = Out / "bad";
    Command("about:LX_DownloadSEP");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "bad.sep"); }));
    // One message for the whole run also shows that the earlier command added none. The broken
    // list costs the paper its attachments but not its body or rule.
    EXPECT_EQ(Errors, std::vector<std::string>{"错误提示|附加文件格式信息非法！"});
    EXPECT_EQ(ListPaper(Out / "bad.sep"), (std::vector<std::string>{"Body.txt", "Rule.txt"}));
}

// The user cancels in the progress window while the first of two slow attachments is coming:
// the command ends there, with no save dialog and no paper.
TEST_F(TChannelTest, CancellingAttachmentFetchesEndsTheCommand) {
    Server.Add("/p.html", kPaperPage);
    Server.AddSlow("/a1.mp3", QByteArray(100, 'A'), 800, "audio/mpeg");
    Server.AddSlow("/b2.mp3", QByteArray(100, 'B'), 800, "audio/mpeg");
    Open("/p.html");
    Account = 99;
    const std::string list = "[{\"ID\":\"a1\",\"Type\":\"mp3\",\"URL\":\"" + Server.Url("/a1.mp3") +
                             "\"},{\"ID\":\"b2\",\"Type\":\"mp3\",\"URL\":\"" +
                             Server.Url("/b2.mp3") + "\"}]";
    Eval("document.getElementById('MP3Download').value='" + list + "';''");
    SaveAnswer = Out / "cancelled";
    Command("about:LX_DownloadSEP");
    // Cancelling before the fetch has begun would test nothing, so the test waits for the fetcher
    // to be busy. The 800 ms delay leaves time to get in before the answer.
    ASSERT_TRUE(WaitFor([&] { return Fetcher->Busy(); }));
    Fetcher->CancelAll();
    EXPECT_FALSE(Fetcher->Busy());
    // Two answers of 800 ms one after the other take 1600 ms, well inside this wait.
    test::Pump(2500); // both answers would have come by now
    EXPECT_TRUE(Asked.empty());
    EXPECT_FALSE(std::filesystem::exists(Out / "cancelled.sep"));
    EXPECT_EQ(Server.Hits("/b2.mp3"), 0) << "the second attachment is not asked for";
}

TEST_F(TChannelTest, DownloadFileCommandsFetchThePaperAndKeepItsEncoding) {
    Server.Add("/p.html", kPaperPage);
    // A fetched paper file: packed text with a UTF-8 byte-order mark.
    const std::string text = "\xEF\xBB\xBF"
                             "Fetched 试卷\r\nline 2\r\n";
    // The server hands out the packed form, while the saved Body.txt is compared with the plain
    // text, byte-order mark included. So the command has to unpack the download without dropping
    // the mark.
    const std::string packed = PackContent(text);
    Server.Add("/paper.bin", QByteArray(packed.data(), qsizetype(packed.size())),
               "application/octet-stream");
    Server.Add("/c3.png", QByteArray("PNGDATA"), "image/png");
    Open("/p.html");
    Account = 5;
    SaveAnswer = Out / "fetched";
    Command("about:LX_DownloadSPD_File");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "fetched.spd"); }, 30000));
    EXPECT_EQ(Entry(Out / "fetched.spd", "Body.txt"), text);
    EXPECT_EQ(Asked, std::vector<std::string>{"spd|*.spd"});
    // The temporary download is gone.
    for (const auto& file : std::filesystem::directory_iterator(Attachments.Path()))
        EXPECT_NE(file.path().extension(), ".txt") << file.path();

    // The ID is a JSON number here, not a string as in the other lists, and must still give the
    // entry name "7.png".
    Eval("document.getElementById('MP3Download').value='[{\"ID\":7,\"Type\":\"png\",\"URL\":\"" +
         Server.Url("/c3.png") + "\"}]';''");
    SaveAnswer = Out / "withfiles";
    Command("about:LX_DownloadSEP_File");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Out / "withfiles.sep"); }, 30000));
    EXPECT_EQ(ListPaper(Out / "withfiles.sep"),
              (std::vector<std::string>{"Body.txt", "Rule.txt", "7.png"}));

    // A paper that cannot be fetched ends the command without a question.
    Asked.clear();
    Eval("document.getElementById('URL_FileName').value='/nothing.bin';''");
    Command("about:LX_DownloadSPD_File");
    // Nothing is expected to happen, so there is no condition to wait for, only a fixed time in
    // which a wrong question would turn up.
    Pump(1500);
    EXPECT_TRUE(Asked.empty());
}

} // namespace
} // namespace ovx::test
