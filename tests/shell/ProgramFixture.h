/*
 * Runs the browser as a child process on a temporary copy of its settings, languages and skins.
 * SetUp prepares the folders, Start launches a process with Environment, and a test then polls
 * Session, Trace or Ended until the expected state appears. All processes of one test share the
 * same config, data and runtime folders, which is how a second start can meet the first. A derived
 * SetUp has to call this one before it relies on those folders.
 */
#pragma once
// The real browser in a folder of its own, with its own user folders and runtime folder, the
// way a desktop starts it.
#include "common/QtWait.h"
#include "common/TempDir.h"
#include "pageengine/LocalHttpServer.h"
#include "platform/ProfileFile.h"

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace ovx::test {

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const std::string shipped = qEnvironmentVariable("OVX_PROGRAM_DIR").toStdString();
        Program = shipped + "/Orbivex";
        fs::create_directories(App);
        fs::create_directories(Home);
        ::mkdir(Runtime.c_str(), 0700);
        for (const char* name : {"Config.ini", "Config.XML"})
            fs::copy_file(shipped + "/" + name, App + "/" + name);
        fs::copy(shipped + "/Language", App + "/Language", fs::copy_options::recursive);
        fs::copy(shipped + "/Skins", App + "/Skins", fs::copy_options::recursive);
        TProfileFile ini(App + "/Config.ini");
        ini.WriteString("Config", "CertIP", "127.0.0.1");
        ini.WriteString("UpdateConfig", "IP", "127.0.0.1");
    }
    // Whatever still runs is killed, not asked to close, so a test that checks the closing must
    // end its process itself. A process may have been left stopped by SIGSTOP, so it is continued
    // first.
    void TearDown() override {
        for (auto& p : Started)
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGCONT);
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // ORBIVEX_PROGRAM_DIR points the program at the copy in App, although its executable lies in
    // the shipped folder.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORBIVEX_PROGRAM_DIR", QString::fromStdString(App));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(Temp / "config"));
        env.insert("XDG_DATA_HOME", QString::fromStdString(Temp / "data"));
        env.insert("XDG_CACHE_HOME", QString::fromStdString(Temp / "cache"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
        env.insert("HOME", QString::fromStdString(Home));
        env.insert("ORBIVEX_TRACE", "1");
        return env;
    }

    // Starts the browser in workingDir (the home folder by default); its trace is kept.
    QProcess& Start(const QStringList& arguments, const std::string& workingDir = {}) {
        // Held by pointer so that the returned reference stays valid when a later Start makes the
        // vector grow; tests keep using the first process after starting a second.
        Started.push_back(std::make_unique<QProcess>());
        QProcess& p = *Started.back();
        p.setProcessEnvironment(Environment());
        p.setWorkingDirectory(QString::fromStdString(workingDir.empty() ? Home : workingDir));
        p.start(QString::fromStdString(Program), arguments);
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }
    // Reading empties the process's error channel, so each piece is appended to what came before
    // and the whole text is returned. If one call reads "a" and the next finds "b", the second
    // returns "ab".
    static std::string Trace(QProcess& p) {
        const std::string more = p.readAllStandardError().toStdString();
        Traces[&p] += more;
        return Traces[&p];
    }
    // True as soon as the process is not running, also when it had already ended; false once
    // limitMs has passed.
    static bool Ended(QProcess& p, int limitMs) {
        return ProcessUntil([&] { return p.state() == QProcess::NotRunning; }, limitMs);
    }

    std::string ConfigFile(const std::string& name) const {
        return Temp / ("config/Orbivex/" + name);
    }
    // A missing file reads as empty, so a test can poll Session before the browser has written it.
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Session() const { return Read(ConfigFile("Session")); }

    TTempDir Temp;
    // These are built from Temp and must stay declared after it.
    const std::string App = Temp / "app", Home = Temp / "home", Runtime = Temp / "run";
    std::string Program;
    TLocalHttpServer Server;
    std::vector<std::unique_ptr<QProcess>> Started;
    static inline std::map<QProcess*, std::string> Traces;
};

} // namespace ovx::test
