#pragma once
// The visited pages in SQLite: one row per address (title, visit count, last visit, engine)
// and one row per visit. One connection, used by one thread at a time.
#include "shell/history/SqliteDb.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

// One address, as the suggestions show it.
struct THistoryPage {
    std::string URL;
    std::string Title;
    int64_t VisitCount = 0;
    int64_t LastVisit = 0; // milliseconds since 1970 (UTC)
    int Engine = 0;        // TKernelType of the last visit
};

// One visit, as the history window lists it.
struct THistoryVisit {
    int64_t Id = 0;
    std::string URL;
    std::string Title;
    int64_t Time = 0; // milliseconds since 1970 (UTC)
    int Engine = 0;
};

class THistoryDb {
public:
    // Opens or creates the file (WAL journal); Valid() is false when that failed.
    explicit THistoryDb(const std::string& path);
    bool Valid() const { return FValid; }
    std::string LastError() const { return FDb.LastError(); }
    int LastCode() const { return FDb.LastCode(); }
    // The file is no database or a damaged one (not merely busy or missing).
    bool Damaged() const;
    // AddVisits failed because another connection holds the file.
    bool Busy() const;
    // AddVisits failed because the disk is full.
    bool DiskFull() const;

    bool AddVisit(std::string_view url, std::string_view title, int64_t time, int engine);
    // Many visits in one transaction (an import, or a queue that has piled up).
    bool AddVisits(const std::vector<THistoryVisit>& visits);
    // A title that arrives after the visit; an address not in the history is left out.
    bool SetTitle(std::string_view url, std::string_view title);
    bool DeleteVisit(int64_t id);
    // Every visit with from <= time < to (a day of the history window).
    bool DeleteVisitsBetween(int64_t from, int64_t to);
    bool DeleteURL(std::string_view url);
    bool Clear();

    // Addresses for what is typed: those whose host starts with the text first (ignoring the
    // scheme and "www."), then those whose address or title contains every word of it; each
    // group by visit count, then by the last visit. Words under three characters are looked
    // for among the most visited pages only.
    std::vector<THistoryPage> Suggest(std::string_view text, size_t limit);
    // Visits with from <= time < to, newest first; with a filter only those whose address or
    // title contains every word of it.
    std::vector<THistoryVisit> Visits(int64_t from, int64_t to, std::string_view filter,
                                      size_t limit);
    int64_t VisitCount();

private:
    bool CreateSchema();
    bool InsertVisit(std::string_view url, std::string_view title, int64_t time, int engine);
    bool RecountGone();
    // Appends to pages the addresses (alias u) that pass `where`, by rank, until limit.
    void Collect(const std::string& where, const std::vector<std::string>& args, size_t limit,
                 std::vector<THistoryPage>& pages);
    void RefreshTopPages();
    TSqliteDb FDb;
    bool FValid = false;
    int FFailure = 0; // SQLite's code for the last AddVisits
    // The most visited pages, best first, read again only after the database changed.
    struct TTopPage {
        THistoryPage Page;
        std::string Bare, LowerURL, LowerTitle;
    };
    std::vector<TTopPage> FTop;
    int64_t FTopStamp = -1;
};

// The address without its scheme and a leading "www.", in lower case: what a typed host is
// matched against.
std::string BareAddress(std::string_view url);

} // namespace ovx
