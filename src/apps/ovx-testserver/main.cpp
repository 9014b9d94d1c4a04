// ovx-testserver: a stand-in for the maker's servers on one machine, for tests and demos.
#include "AccountTestService.h"
#include "TestServer.h"
#include "UpdateService.h"
#include "platform/ProfileFile.h"
#include "updater/UpdateSignature.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <unistd.h>

using namespace ovx;

namespace {

void PrintHelp(const std::vector<std::unique_ptr<TTestService>>& services) {
    std::cout << "Usage: ovx-testserver --port P [options]\n"
                 "  --port P           UDP port to listen on\n"
                 "  --bind ADDR        address to bind (default 127.0.0.1)\n"
                 "  --make-key FILE    write a new Ed25519 private key to FILE, print the\n"
                 "                     public key for Config.ini [UpdateConfig] PublicKey, exit\n"
                 "  --help             this text\n";
    // Service options come from the same Options() lists that main builds its accepted names from,
    // so a new one appears in the help without a change here.
    for (const auto& service : services)
        for (const TOptionHelp& option : service->Options())
            std::printf("  %-18s %s\n", option.Form.c_str(), option.Text.c_str());
    std::cout << "Each request is printed on stdout.\n";
}

// The private key goes into a new file only its owner can read; an existing file is never
// reused, since its mode and its other links are outside our control.
int MakeKey(const std::string& path) {
    std::string priv, pub;
    if (!Ed25519GenerateKey(priv, pub)) {
        std::cerr << "ovx-testserver: cannot make a key\n";
        return 1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::cerr << "ovx-testserver: cannot create \"" << path << "\": " << std::strerror(errno)
                  << (errno == EEXIST ? " (a key file is never overwritten)" : "") << "\n";
        return 1;
    }
    const std::string line = priv + "\n";
    // The line must go out in one write; a short count is handled as a failure, just like an error
    // return.
    const bool written = write(fd, line.data(), line.size()) == ssize_t(line.size());
    // Closed before either result is tested, so the descriptor is released on the failure path too
    // and an error that shows up only at close still counts.
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        std::cerr << "ovx-testserver: cannot write \"" << path << "\"\n";
        // A partial key left behind would make the next run with the same path fail on O_EXCL.
        unlink(path.c_str());
        return 1;
    }
    std::cout << pub << "\n";
    return 0;
}

// Accepts numeric addresses only: inet_pton does not resolve names, so "localhost" is refused.
bool IsIPv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<TTestService>> services;
    services.push_back(std::make_unique<TUpdateService>());
    services.push_back(std::make_unique<TAccountTestService>());

    // Service options are added by the first word of their Form: "--name VALUE" gives "--name",
    // and a Form without a space is taken whole, since find then returns npos.
    std::set<std::string> known = {"--port", "--bind", "--make-key"};
    for (const auto& service : services)
        for (const TOptionHelp& option : service->Options())
            known.insert(option.Form.substr(0, option.Form.find(' ')));

    TServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            PrintHelp(services);
            return 0;
        }
        // Every name in known takes a value, so one at the end of the line is an error. The next
        // argument is taken as the value whatever it looks like, and a repeated option keeps its
        // last value.
        if (known.count(name) == 0 || i + 1 >= argc) {
            std::cerr << "ovx-testserver: "
                      << (known.count(name) ? "missing value for " : "unknown option ") << name
                      << " (see --help)\n";
            return 2;
        }
        options[name] = argv[++i];
    }
    // Handled before the port check, so making a key needs no --port and configures no service.
    if (options.count("--make-key")) return MakeKey(options["--make-key"]);
    const auto port = options.count("--port") ? ParseIntegerText(options["--port"]) : std::nullopt;
    if (!port || *port <= 0 || *port > 65535) {
        std::cerr << "ovx-testserver: --port P is required (1-65535)\n";
        return 2;
    }
    if (options.count("--bind") && !IsIPv4Address(options["--bind"])) {
        std::cerr << "ovx-testserver: --bind: not an IPv4 address: " << options["--bind"] << "\n";
        return 2;
    }
    // All services check their options before the socket is opened; a refusal by one of them ends
    // the program with status 2.
    for (auto& service : services) {
        std::string error;
        if (!service->Configure(options, error)) {
            std::cerr << "ovx-testserver: " << error << "\n";
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared after services, so it is destroyed before the objects attached to it. Attaching
    // comes before Open, so the services are in place when the first request can arrive.
    TTestServer server;
    for (auto& service : services)
        service->Attach(server);
    std::string error;
    const std::string bind = options.count("--bind") ? options["--bind"] : "127.0.0.1";
    if (!server.Open(bind, uint16_t(*port), error)) {
        std::cerr << "ovx-testserver: " << error << "\n";
        return 1;
    }
    server.Print("listening on " + bind + ":" + std::to_string(*port));
    int signal = 0;
    // A stop signal that came during start-up has stayed pending since the mask was set, and makes
    // this return at once.
    sigwait(&stopSignals, &signal);
    server.Print("stopping");
    server.Close();
    return 0;
}
