// bench_history [visits] [addresses]
// Fills a history with visits (100 000 by default) over a number of addresses (30 000 by
// default; pass the same number twice for the worst case of one visit per address), then:
// - start-up: opening the history (what the browser does before its window) with those visits
//   against an empty one, alternating, median of the rounds;
// - typing: the suggestion query for every prefix of a few typed texts, median and worst,
//   against a 60 Hz frame and against a plain LIKE scan without indexes, alternating.
#include "shell/history/History.h"
#include "shell/history/HistoryDb.h"
#include "shell/history/SqliteDb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace ovx;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double Median(std::vector<double> v) {
    return Percentile(std::move(v), 0.5);
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void Fill(const std::string& path, int visits, int addresses) {
    static const char* words[] = {"quadratic", "formula",  "exam",     "physics", "chemistry",
                                  "algebra",   "geometry", "function", "数学",    "考试",
                                  "物理",      "化学",     "vector",   "matrix",  "integral",
                                  "limit",     "paper",    "answer",   "school",  "notes"};
    static const char* hosts[] = {"www.example.org",   "exam.school.cn", "notes.org",
                                  "maths.example.com", "news.site.cn",   "video.example.net"};
    std::mt19937 rng(26);
    std::vector<THistoryVisit> batch;
    THistoryDb db(path);
    int64_t time = 1'700'000'000'000;
    for (int i = 0; i < visits; ++i) {
        // Popular pages come back often: a skewed pick of the address.
        const int n = int(std::pow(std::uniform_real_distribution<>(0, 1)(rng), 2) * addresses);
        const int page = visits == addresses ? i : n;
        std::string title;
        for (int w = 0; w < 4; ++w)
            title += std::string(words[(page * 7 + w * 13) % 20]) + " ";
        batch.push_back(
            {0, "https://" + std::string(hosts[page % 6]) + "/p/" + std::to_string(page) + ".html",
             title + std::to_string(page), time += 60'000, 1});
        if (batch.size() == 10'000) {
            db.AddVisits(batch);
            batch.clear();
        }
    }
    db.AddVisits(batch);
}

} // namespace

int main(int argc, char** argv) {
    const int visits = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int addresses = argc > 2 ? std::atoi(argv[2]) : 30'000;
    const auto dir = std::filesystem::temp_directory_path() / "ovx-bench-history";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string full = (dir / "full.db").string(), empty = (dir / "empty.db").string();
    const auto t0 = Clock::now();
    Fill(full, visits, addresses);
    { THistoryDb created(empty); }
    std::printf("history: %d visits over %d addresses, filled in %.0f ms; load average %s\n",
                visits, addresses, Ms(Clock::now() - t0), LoadAverage().c_str());

    // Start-up: the browser opens its history before the window; the first suggestion comes
    // later, when the user types.
    std::vector<double> openFull, openEmpty, firstFull, firstEmpty;
    for (int round = 0; round < 15; ++round)
        for (const std::string* path : {&empty, &full}) {
            const auto t = Clock::now();
            THistory history(*path);
            const auto opened = Clock::now();
            history.Suggest("ex", 20);
            (path == &full ? openFull : openEmpty).push_back(Ms(opened - t));
            (path == &full ? firstFull : firstEmpty).push_back(Ms(Clock::now() - opened));
        }
    std::printf("start-up (opening the history): empty %.2f ms, %d visits %.2f ms, "
                "difference %.2f ms; first suggestion after opening: empty %.2f ms, full %.2f "
                "ms; load average %s\n",
                Median(openEmpty), visits, Median(openFull), Median(openFull) - Median(openEmpty),
                Median(firstEmpty), Median(firstFull), LoadAverage().c_str());

    // Typing: every prefix of what a user types, our query against a plain scan, alternating.
    THistoryDb db(full);
    TSqliteDb plain(full);
    // After a page load the next key reads the most visited pages again.
    std::vector<double> afterVisit;
    for (int round = 0; round < 15; ++round) {
        THistoryDb writer(full);
        writer.AddVisit("https://new.example.org/" + std::to_string(round), "new", 1, 1);
        const auto t = Clock::now();
        db.Suggest("n", 20);
        afterVisit.push_back(Ms(Clock::now() - t));
    }
    std::printf("first suggestion after a new visit: median %.3f ms, worst %.3f ms; load "
                "average %s\n",
                Median(afterVisit), *std::max_element(afterVisit.begin(), afterVisit.end()),
                LoadAverage().c_str());
    const char* typed[] = {"exam.school.cn/p/12", "quadratic formula", "数学 考试", "notes.org/p/7",
                           "integral limit"};
    std::vector<double> ours, scan;
    for (const char* text : typed) {
        const std::string s = text;
        for (size_t n = 1; n <= s.size(); ++n) {
            if ((static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80 && n < s.size() &&
                (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                continue; // inside a UTF-8 character
            const std::string prefix = s.substr(0, n);
            for (int rep = 0; rep < 3; ++rep) {
                auto t = Clock::now();
                const auto pages = db.Suggest(prefix, 20);
                ours.push_back(Ms(Clock::now() - t));
                t = Clock::now();
                auto q = plain.Prepare("SELECT url, title FROM urls NOT INDEXED WHERE url LIKE ?1 "
                                       "OR title LIKE ?1 ORDER BY +visit_count DESC LIMIT 20");
                q.Bind(1, "%" + prefix + "%");
                size_t rows = 0;
                while (q.Step())
                    ++rows;
                scan.push_back(Ms(Clock::now() - t));
                if (rep == 0 && n == s.size())
                    std::printf("  \"%s\": %zu suggestions (scan: %zu rows)\n", text, pages.size(),
                                rows);
            }
        }
    }
    const double frame = 1000.0 / 60;
    const double worst = *std::max_element(ours.begin(), ours.end());
    std::printf("suggestion query, %zu timings: median %.3f ms, 95th percentile %.3f ms, worst "
                "%.3f ms = %.1f %% of a %.1f ms frame; load average %s\n",
                ours.size(), Median(ours), Percentile(ours, 0.95), worst, 100 * worst / frame,
                frame, LoadAverage().c_str());
    std::printf("plain scan (no index, LIKE over every address and title): median %.3f ms, 95th "
                "percentile %.3f ms, worst %.3f ms; median ours/scan %.3f\n",
                Median(scan), Percentile(scan, 0.95), *std::max_element(scan.begin(), scan.end()),
                Median(ours) / Median(scan));
    if (!std::getenv("KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
