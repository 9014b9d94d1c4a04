// Memory and window answering while the browser opens hostile paper and answer files: small
// files of line ends and compression bombs against a plain paper, each opened in a fresh
// process (the browser's window and engine, in this process and its engine helpers).
// For every file: the whole process tree's memory (PSS) above its idle size, the longest
// time the window's thread did not answer, and whether the view refused the file.
// Usage: bench_paper_bombs [rounds]   (under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"
#include "pageengine/engine/EngineRuntime.h"
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Registry.h"
#include "shell/windows/frmMain.h"
#include "shell/wiring/ScienceWiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ovx;

// PSS in kB of a process and all its descendants.
long TreePss(pid_t root) {
    std::vector<pid_t> pids{root};
    // The list grows while it is walked: children are appended behind the current entry and
    // visited later, until no process adds more. An index is used because appending may move the
    // vector's storage and break iterators.
    for (size_t i = 0; i < pids.size(); ++i) {
        QDir tasks(QStringLiteral("/proc/%1/task").arg(pids[i]));
        // Linux lists children under the thread that started them, so every thread of a process
        // has to be read to find them all.
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks.filePath(task) + QStringLiteral("/children"));
            // A thread or process can end between listing and opening; it is then left out.
            if (!f.open(QIODevice::ReadOnly)) continue;
            // The list ends in a blank, which gives an empty last piece; that reads as 0 and is
            // dropped by the test for a positive number.
            for (const QByteArray& c : f.readAll().split(' '))
                if (c.trimmed().toInt() > 0) pids.push_back(c.trimmed().toInt());
        }
    }
    long total = 0;
    // PSS divides each shared page among the processes that map it, so the sum over the tree does
    // not count shared libraries several times. A process that has gone meanwhile adds nothing.
    for (pid_t p : pids) {
        std::ifstream in("/proc/" + std::to_string(p) + "/smaps_rollup");
        std::string key;
        long value = 0;
        while (in >> key) {
            // Only the first word of each line is compared, and in full, so "Pss_Anon:" and
            // similar lines do not match.
            if (key == "Pss:" && in >> value) {
                total += value;
                break;
            }
            // Drops the rest of the line, so the next word read is again the start of a line.
            in.ignore(1 << 20, '\n');
        }
    }
    return total;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// One file in this process: prints "idle_kB peak_above_idle_kB longest_stall_ms refused".
int OpenOne(const std::string& programDir, const std::string& file) {
    // Chromium refuses to start its sandbox as root, so the engine would not come up there without
    // this. It must be set before the engine starts.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("ORBIVEX_PROGRAM_DIR", programDir.c_str());
    PrepareChromiumRuntime({});
    int argc = 1;
    // QApplication keeps references to argc and argv, so these live in this function for as long
    // as the application does.
    char name[] = "bench_paper_bombs";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TEngineProfiles profiles(QString{});
    TRegistry hkcu{THive::HKCU};
    auto science = std::make_unique<TScienceWiring>(profiles, [] { return 0u; });
    TShellContext ctx;
    ctx.Folders = TAppFolders::For(programDir, programDir);
    ctx.Profiles = &profiles;
    ctx.UserRegistry = &hkcu;
    ctx.EndProcess = [] {};
    // The hooks must be installed before ctx is moved into the window below; afterwards ctx no
    // longer holds them.
    science->Install(ctx.Hooks);
    auto win = std::make_unique<TfrmMain>(std::move(ctx));
    // An empty page brings up the window and engine, so their cost falls into the idle size and
    // not into that of the file.
    win->FormShow({"about:blank"});

    // The window's thread answers a 10 ms timer; the longest gap between its ticks is how long
    // the window did not answer.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    // Keeps the event loop running for the given time, so the window, the timer and the engine's
    // messages go on. The time can be overrun by one long event, which is the very thing the timer
    // records.
    const auto run = [&](int ms) {
        const qint64 end = clock.elapsed() + ms;
        while (clock.elapsed() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // Four seconds for start-up to settle before the idle size is taken.
    run(4000);
    const long idle = TreePss(getpid());
    // Start-up stalls are forgotten here, so the longest gap belongs to opening the file.
    longest = 0;
    // Starting from the idle size keeps the reported difference from going below zero when memory
    // shrinks.
    long peak = idle;
    win->OpenPaperFile(file);
    for (int i = 0; i < 100; ++i) { // 10 s
        run(100);
        // Memory is sampled after every 100 ms of events. The sampling runs on the window's thread
        // as well, so a tick that falls due meanwhile waits for it, for the plain paper as for the
        // others.
        peak = std::max(peak, TreePss(getpid()));
    }
    std::string shown;
    // With no active page or no web page in it, the text stays empty and the file counts as not
    // refused.
    if (TBrowserPage* page = win->MyBrowser1->ActivePage(); page && page->WebPage()) {
        bool done = false;
        // Collects what the page shows the user: the message element if it is not hidden, followed
        // by the answer page's error text. Elements that do not exist add an empty string.
        page->WebPage()->runJavaScript(
            QStringLiteral(
                "var m=document.getElementById('message'),a=document.getElementById("
                "'ovxAnswerError');(m&&!m.hidden?m.textContent:'')+(a?a.textContent:'')"),
            [&](const QVariant& v) {
                shown = v.toString().toStdString();
                done = true;
            });
        // The answer comes through the event loop, so it is waited for with events running, up to
        // 100 times 20 ms.
        for (int i = 0; i < 100 && !done; ++i)
            run(20);
    }
    // A refusal is recognised by the wording on the page, so a change of that message has to be
    // made here too or every file will count as accepted.
    const bool refused = shown.find("此试卷太大或已损坏") != std::string::npos;
    // The parent process splits this line at blanks and accepts exactly four numbers, in this
    // order.
    std::printf("%ld %ld %lld %d\n", idle, peak - idle, static_cast<long long>(longest),
                refused ? 1 : 0);
    // _exit below does not flush the C streams, so without this the figures would be lost when the
    // output is a pipe.
    std::fflush(stdout);
    // The window goes before the wiring whose hooks it was given.
    win.reset();
    science.reset();
    // No event loop runs any more, so objects marked with deleteLater are deleted by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _exit(0); // the engine's helpers go with the process
}

// Writes a paper with a body, a rule entry and, if given, one attachment, and returns its path.
// dir has to end in a slash, since the name is simply appended.
std::string Paper(const std::string& dir, const std::string& name, const std::string& body,
                  const std::string& attachment) {
    TDoc2Files paper;
    paper.CopyFromStream("Body.txt", "", body, 0);
    paper.CopyFromStream("Rule.txt", "", "4321\r\n", 0);
    if (!attachment.empty()) paper.CopyFromStream("a.mp3", "", attachment, 1);
    paper.WriteToFile(dir + name, 1, 4321, 1, false, "", "Rule.txt");
    return dir + name;
}

std::string Answer(const std::string& dir, const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the path is returned.
    std::ofstream(dir + name, std::ios::binary) << PackContent(text);
    return dir + name;
}

// An empty list gives 0, which happens when every round of a file ended without figures.
long Median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The program starts itself again with "--one", the program folder and a file; such a child
    // measures that file and never gets to the code below.
    if (argc == 4 && std::string(argv[1]) == "--one") return OpenOne(argv[2], argv[3]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // A program folder of its own, made of the built one.
    QTemporaryDir work;
    const std::string built = OVX_PROGRAM_DIR;
    const std::string program = work.path().toStdString() + "/Orbivex/";
    QDir().mkpath(QString::fromStdString(program + "Temp"));
    for (const QString& entry :
         QDir(QString::fromStdString(built)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // These two are not linked: Temp has just been made as a real folder and Config.ini is
        // copied below, so what a child writes there does not change the built program.
        if (entry == QLatin1String("Config.ini") || entry == QLatin1String("Temp")) continue;
        // Folder and entry are joined without a separator, so OVX_PROGRAM_DIR has to end in a
        // slash.
        QFile::link(QString::fromStdString(built) + entry, QString::fromStdString(program) + entry);
    }
    QFile::copy(QString::fromStdString(built + "Config.ini"),
                QString::fromStdString(program + "Config.ini"));
    const std::string files = work.path().toStdString() + "/files/";
    QDir().mkpath(QString::fromStdString(files));

    std::fprintf(stderr, "making the files...\n");
    struct TCase {
        std::string Name, File;
    };
    // The plain paper must stay first, because the ratios at the end are taken against index 0.
    // The other bodies repeat one character, so they pack into small files; the sizes in the names
    // are those after unpacking.
    std::vector<TCase> cases = {
        {"plain paper (baseline)", Paper(files, "plain.sep", "<p>1 + 1 = ?</p>\r\n$x^2$\r\n", "")},
        {".sep, 50 M line ends", Paper(files, "lineends.sep", std::string(50'000'000, '\n'), "")},
        {".sep, 475 M line ends",
         Paper(files, "lineends475.sep", std::string(475'000'000, '\n'), "")},
        {".spd, 500 MB attachment",
         Paper(files, "bomb.spd", "<p>x</p>", std::string(500'000'000, '\0'))},
        {".sep, 400 MB text", Paper(files, "bomb.sep", std::string(400'000'000, 'x'), "")},
        {".stp, 500 M line ends", Answer(files, "bomb.stp", std::string(500'000'000, '\n'))},
    };
    // Prints the size on disk, to be set against the unpacked size in the name.
    for (const TCase& c : cases)
        std::fprintf(stderr, "  %-26s %8lld bytes\n", c.Name.c_str(),
                     static_cast<long long>(QFile(QString::fromStdString(c.File)).size()));

    // Alternating rounds: the baseline, then each file, pinned to the same processors.
    std::vector<std::vector<long>> above(cases.size()), stall(cases.size()), idle(cases.size());
    std::vector<int> refused(cases.size(), 0);
    std::vector<std::string> load(cases.size()); // when each file's last round ended
    const std::string loadAtStart = LoadAverage();
    for (int r = 0; r < rounds; ++r) {
        // Every round opens every file once, so a busy moment of the machine is spread over the
        // files instead of hitting one of them.
        for (size_t i = 0; i < cases.size(); ++i) {
            QProcess child;
            // Only error output goes through to the terminal; standard output is kept back,
            // because it carries the figures.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // taskset holds the child and the engine helpers it starts on processors 0 to 3, so
            // the figures depend less on the size of the machine.
            child.start(QStringLiteral("taskset"),
                        {QStringLiteral("-c"), QStringLiteral("0-3"),
                         QString::fromLocal8Bit(argv[0]), QStringLiteral("--one"),
                         QString::fromStdString(program), QString::fromStdString(cases[i].File)});
            child.waitForFinished(120000);
            const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
            // A child that crashed or did not finish within two minutes has no line of four
            // numbers. The round is reported and left out, so the medians rest on the other
            // rounds.
            if (out.size() != 4) {
                std::printf("%s: no figures (exit %d)\n", cases[i].Name.c_str(), child.exitCode());
                continue;
            }
            idle[i].push_back(out[0].toLong());
            above[i].push_back(out[1].toLong());
            stall[i].push_back(out[2].toLong());
            refused[i] += out[3].toInt();
            load[i] = LoadAverage();
        }
    }
    // At least 1, so the divisions below never meet a zero baseline.
    const long baseAbove = std::max(1L, Median(above[0]));
    const long baseStall = std::max(1L, Median(stall[0]));
    std::printf("load average at start %s, %d rounds (medians), processors 0-3\n",
                loadAtStart.c_str(), rounds);
    std::printf("%-26s %9s %12s %8s %10s %8s %8s  %s\n", "file", "idle MiB", "above MiB", "ratio",
                "stall ms", "ratio", "refused", "load average");
    for (size_t i = 0; i < cases.size(); ++i) {
        const long a = Median(above[i]), s = Median(stall[i]);
        // Memory is held in kB and shown in MiB: 51200 kB prints as 50.0, and against a baseline
        // of 25600 kB the ratio is 2.00.
        std::printf("%-26s %9ld %12.1f %8.2f %10ld %8.2f %5d/%d  %s\n", cases[i].Name.c_str(),
                    Median(idle[i]) / 1024, a / 1024.0, double(a) / baseAbove, s,
                    double(s) / baseStall, refused[i], rounds, load[i].c_str());
    }
    std::printf("limit: 512 MiB above idle; load average now %s\n", LoadAverage().c_str());
    return 0;
}
