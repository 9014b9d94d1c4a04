/*
 * Stores page visits through one SQLite connection and answers suggestion and listing queries from
 * it. Adding or deleting visits changes both tables inside one transaction, so the counts kept in
 * urls agree with the rows in visits, while triggers carry new addresses and titles into the
 * trigram index. Deleting by visit or by time first notes the affected addresses in the temp table
 * gone, and RecountGone then settles their rows. Suggest fills its list from the cached top pages
 * and turns to SQL through Collect for the remainder; Visits reads the tables directly. Both build
 * their word conditions with ContainsEvery.
 */
#include "shell/history/HistoryDb.h"

#include <algorithm>
#include <sqlite3.h>

namespace ovx {
namespace {

// How many of the most visited pages the suggestions read before the whole table.
constexpr int kTopPages = 1000;

// Runs at each opening and again in Clear, so every statement has to tolerate what already exists.
// The index keeps no text of its own (content='urls'), which is why its 'delete' rows must carry
// the old url and title exactly as they were indexed. The table gone is TEMP: each connection has
// its own and must create it.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS urls(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL UNIQUE,
  bare TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  visit_count INTEGER NOT NULL DEFAULT 0,
  last_visit INTEGER NOT NULL DEFAULT 0,
  engine INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS urls_bare ON urls(bare);
CREATE INDEX IF NOT EXISTS urls_rank ON urls(visit_count DESC, last_visit DESC);
CREATE TABLE IF NOT EXISTS visits(
  id INTEGER PRIMARY KEY,
  url_id INTEGER NOT NULL,
  time INTEGER NOT NULL,
  engine INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS visits_time ON visits(time);
CREATE INDEX IF NOT EXISTS visits_url ON visits(url_id);
-- Trigram index: "contains" searches of addresses and titles without reading every row.
CREATE VIRTUAL TABLE IF NOT EXISTS urls_fts
  USING fts5(url, title, content='urls', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS urls_ai AFTER INSERT ON urls BEGIN
  INSERT INTO urls_fts(rowid, url, title) VALUES (new.id, new.url, new.title);
END;
CREATE TRIGGER IF NOT EXISTS urls_ad AFTER DELETE ON urls BEGIN
  INSERT INTO urls_fts(urls_fts, rowid, url, title) VALUES ('delete', old.id, old.url, old.title);
END;
CREATE TRIGGER IF NOT EXISTS urls_au AFTER UPDATE OF url, title ON urls BEGIN
  INSERT INTO urls_fts(urls_fts, rowid, url, title) VALUES ('delete', old.id, old.url, old.title);
  INSERT INTO urls_fts(rowid, url, title) VALUES (new.id, new.url, new.title);
END;
CREATE TEMP TABLE IF NOT EXISTS gone(id INTEGER PRIMARY KEY);
)";

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "né" has three
// bytes but counts as 2, too short for a trigram.
size_t CharCount(std::string_view text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Trailing blanks leave start at the end of the text; without this test they would add an
        // empty word, which matches everything.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// The condition on `u` (urls) for "contains every word": trigram matches for words of three
// characters or more, LIKE for shorter ones (the trigram index cannot find those).
struct TContains {
    std::string Where;
    std::vector<std::string> Args;
};

// Where is a chain of " AND ..." pieces and Args holds one value per "?", in the same order. For
// "news a_" the arguments are "news" in double quotes, then %a\_% twice, for url and title. An
// empty text gives an empty Where, which restricts nothing.
TContains ContainsEvery(std::string_view text) {
    TContains c;
    std::string match;
    for (const std::string& word : Words(text)) {
        if (CharCount(word) >= 3) {
            std::string quoted = "\"";
            for (char ch : word)
                quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            // Each word becomes a quoted FTS5 string, so operators typed by the user are plain
            // text; strings separated by a space must all match.
            match += (match.empty() ? "" : " ") + quoted + "\"";
        } else {
            std::string pattern = "%";
            for (char ch : word) {
                // Escaped, so that a typed % or _ stands for itself and not for a wildcard.
                if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
                pattern += ch;
            }
            c.Where += " AND (u.url LIKE ? ESCAPE '\\' OR u.title LIKE ? ESCAPE '\\')";
            c.Args.push_back(pattern + "%");
            c.Args.push_back(pattern + "%");
        }
    }
    if (!match.empty()) {
        // The MATCH condition goes in front of the LIKE ones, so its argument has to go to the
        // front as well.
        c.Where = " AND u.id IN (SELECT rowid FROM urls_fts WHERE urls_fts MATCH ?)" + c.Where;
        c.Args.insert(c.Args.begin(), match);
    }
    return c;
}

// Expects the columns url, title, visit_count, last_visit, engine in this order; the queries in
// Collect and RefreshTopPages must keep it.
THistoryPage PageRow(const TSqliteStatement& s) {
    return {s.Text(0), s.Text(1), s.Integer(2), s.Integer(3), int(s.Integer(4))};
}

// Changes A to Z only. Bytes of multi-byte UTF-8 characters pass through untouched, so no
// character is broken.
std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// The first entry for an address keeps its place, so a page found by its host is not listed again
// further down by its words.
void AddUnseen(std::vector<THistoryPage>& pages, THistoryPage page) {
    const bool seen = std::any_of(pages.begin(), pages.end(),
                                  [&](const THistoryPage& p) { return p.URL == page.URL; });
    if (!seen) pages.push_back(std::move(page));
}

} // namespace

std::string BareAddress(std::string_view url) {
    std::string s = LowerAscii(std::string(url));
    for (std::string_view scheme : {"http://", "https://"})
        if (s.starts_with(scheme)) {
            s.erase(0, scheme.size());
            break;
        }
    if (s.starts_with("www.")) s.erase(0, 4);
    return s;
}

THistoryDb::THistoryDb(const std::string& path) : FDb(path) {
    FValid = FDb.Valid() && FDb.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") &&
             CreateSchema();
}

// A file that could not be opened at all reports SQLITE_CANTOPEN and so does not count as damaged.
bool THistoryDb::Damaged() const {
    const int code = LastCode();
    return !FValid && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
}

// Only AddVisits sets FFailure; after AddVisit or a deletion this still answers for the last
// batch.
bool THistoryDb::Busy() const {
    return FFailure == SQLITE_BUSY || FFailure == SQLITE_LOCKED;
}

bool THistoryDb::DiskFull() const {
    return FFailure == SQLITE_FULL;
}

bool THistoryDb::CreateSchema() {
    return FDb.Exec(kSchema);
}

// Needs an open transaction, since the address row and the visit row must appear together. The
// address goes first because the visit looks up its id there. max() keeps a visit written late
// from moving last_visit back.
bool THistoryDb::InsertVisit(std::string_view url, std::string_view title, int64_t time,
                             int engine) {
    // A later visit without a title keeps the title the address had.
    return !url.empty() &&
           FDb.Prepare("INSERT INTO urls(url, bare, title, visit_count, last_visit, engine) "
                       "VALUES (?1, ?2, ?3, 1, ?4, ?5) ON CONFLICT(url) DO UPDATE SET "
                       "visit_count = visit_count + 1, last_visit = max(last_visit, ?4), "
                       "engine = ?5, title = CASE WHEN ?3 = '' THEN title ELSE ?3 END")
               .Bind(1, url)
               .Bind(2, BareAddress(url))
               .Bind(3, title)
               .Bind(4, time)
               .Bind(5, int64_t(engine))
               .Run() &&
           FDb.Prepare("INSERT INTO visits(url_id, time, engine) "
                       "SELECT id, ?2, ?3 FROM urls WHERE url = ?1")
               .Bind(1, url)
               .Bind(2, time)
               .Bind(3, int64_t(engine))
               .Run();
}

bool THistoryDb::AddVisit(std::string_view url, std::string_view title, int64_t time, int engine) {
    // IMMEDIATE takes the write lock at the start, so a busy database shows before anything has
    // been changed.
    if (!FValid || url.empty() || !FDb.Exec("BEGIN IMMEDIATE")) return false;
    const bool ok = InsertVisit(url, title, time, engine);
    return FDb.Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// All or nothing: after one failed insert the others are skipped and the batch is rolled back, so
// it can be tried again without doubling visits.
bool THistoryDb::AddVisits(const std::vector<THistoryVisit>& visits) {
    FFailure = FValid ? SQLITE_OK : SQLITE_CANTOPEN;
    if (!FValid) return false;
    if (!FDb.Exec("BEGIN IMMEDIATE")) {
        FFailure = FDb.LastCode();
        return false;
    }
    bool ok = true;
    for (const THistoryVisit& v : visits)
        ok = ok && InsertVisit(v.URL, v.Title, v.Time, v.Engine);
    // The reason is taken before the rollback answers for itself.
    if (!ok) FFailure = FDb.LastCode();
    const bool ended = FDb.Exec(ok ? "COMMIT" : "ROLLBACK");
    if (ok && !ended) FFailure = FDb.LastCode();
    return ended && ok;
}

// True means the statement ran, even if the address is unknown. The test title <> ?2 spares the
// index a rewrite when the title is unchanged.
bool THistoryDb::SetTitle(std::string_view url, std::string_view title) {
    if (!FValid || title.empty()) return false;
    return FDb.Prepare("UPDATE urls SET title = ?2 WHERE url = ?1 AND title <> ?2")
        .Bind(1, url)
        .Bind(2, title)
        .Run();
}

// Call inside the transaction, after the visits are deleted. If visits at 100, 200 and 300 lose
// the last one, the row gets count 2 and last visit 200. The zero counts must be written before
// the second statement can find them, and gone is emptied last, ready for the next deletion.
bool THistoryDb::RecountGone() {
    // Addresses whose visits went lose their counts; those with none left go entirely.
    return FDb.Exec(
        "UPDATE urls SET "
        "visit_count = (SELECT count(*) FROM visits WHERE url_id = urls.id), "
        "last_visit = coalesce((SELECT max(time) FROM visits WHERE url_id = urls.id), 0) "
        "WHERE id IN gone;"
        "DELETE FROM urls WHERE id IN gone AND visit_count = 0;"
        "DELETE FROM gone;");
}

bool THistoryDb::DeleteVisit(int64_t id) {
    if (!FValid || !FDb.Exec("BEGIN IMMEDIATE")) return false;
    // Must precede the deletion, which removes the only link from the visit to its address. An
    // unknown id leaves gone empty and still succeeds.
    bool ok = FDb.Prepare("INSERT OR IGNORE INTO gone SELECT url_id FROM visits WHERE id = ?1")
                  .Bind(1, id)
                  .Run();
    ok = ok && FDb.Prepare("DELETE FROM visits WHERE id = ?1").Bind(1, id).Run() && RecountGone();
    return FDb.Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

bool THistoryDb::DeleteVisitsBetween(int64_t from, int64_t to) {
    if (!FValid || !FDb.Exec("BEGIN IMMEDIATE")) return false;
    // OR IGNORE because one address may have several visits in the range, while gone takes each id
    // once.
    bool ok = FDb.Prepare("INSERT OR IGNORE INTO gone "
                          "SELECT url_id FROM visits WHERE time >= ?1 AND time < ?2")
                  .Bind(1, from)
                  .Bind(2, to)
                  .Run();
    ok = ok &&
         FDb.Prepare("DELETE FROM visits WHERE time >= ?1 AND time < ?2")
             .Bind(1, from)
             .Bind(2, to)
             .Run() &&
         RecountGone();
    return FDb.Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

bool THistoryDb::DeleteURL(std::string_view url) {
    if (!FValid || !FDb.Exec("BEGIN IMMEDIATE")) return false;
    // Visits go first: their subquery needs the address row to find its id.
    bool ok = FDb.Prepare("DELETE FROM visits WHERE url_id IN (SELECT id FROM urls WHERE url = ?1)")
                  .Bind(1, url)
                  .Run() &&
              FDb.Prepare("DELETE FROM urls WHERE url = ?1").Bind(1, url).Run();
    return FDb.Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// CreateSchema has to follow, as it restores the dropped trigger urls_ad. VACUUM comes after the
// COMMIT because SQLite refuses it inside a transaction.
bool THistoryDb::Clear() {
    if (!FValid) return false;
    // The trigram index is emptied whole rather than row by row through the trigger.
    return FDb.Exec("BEGIN IMMEDIATE; DELETE FROM visits; DROP TRIGGER IF EXISTS urls_ad; DELETE "
                    "FROM urls; "
                    "INSERT INTO urls_fts(urls_fts) VALUES ('delete-all'); COMMIT;") &&
           CreateSchema() && FDb.Exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;");
}

// The text of where follows "WHERE 1", so it must be empty or begin with " AND". Its placeholders
// are bound in order, with LIMIT last.
void THistoryDb::Collect(const std::string& where, const std::vector<std::string>& args,
                         size_t limit, std::vector<THistoryPage>& pages) {
    if (pages.size() >= limit) return;
    auto s = FDb.Prepare("SELECT url, title, visit_count, last_visit, engine FROM urls u WHERE 1" +
                         where + " ORDER BY visit_count DESC, last_visit DESC LIMIT ?");
    int i = 1;
    for (const std::string& arg : args)
        s.Bind(i++, arg);
    // Rows already in pages may come back and be dropped. With limit 10 and 4 pages held, 14 rows
    // are asked for; even with 4 repeats, 10 remain for the 6 free places.
    s.Bind(i, int64_t(limit + pages.size()));
    while (pages.size() < limit && s.Step())
        AddUnseen(pages, PageRow(s));
}

void THistoryDb::RefreshTopPages() {
    // data_version moves when another connection commits, total_changes when this one does.
    auto version = FDb.Prepare("PRAGMA data_version");
    // Folds both counters into one number: version 3 with 5 changes gives 3000000026. Neither is
    // negative, so the initial -1 forces the first read.
    const int64_t stamp = (version.Step() ? version.Integer(0) : 0) * 1'000'000'007 +
                          sqlite3_total_changes64(FDb.Handle());
    if (stamp == FTopStamp) return;
    FTopStamp = stamp;
    FTop.clear();
    auto s = FDb.Prepare("SELECT url, title, visit_count, last_visit, engine, bare FROM urls "
                         "ORDER BY visit_count DESC, last_visit DESC LIMIT ?");
    s.Bind(1, int64_t(kTopPages));
    // The lower-case copies are made once here, so Suggest need not fold them for each text typed.
    while (s.Step())
        FTop.push_back({PageRow(s), s.Text(5), LowerAscii(s.Text(0)), LowerAscii(s.Text(1))});
}

std::vector<THistoryPage> THistoryDb::Suggest(std::string_view text, size_t limit) {
    std::vector<THistoryPage> pages;
    if (!FValid || limit == 0) return pages;
    // Each group looks at the most visited pages first (kept in memory): a common text finds
    // its lines there at once. Only when they hold too few does the whole table answer through
    // its indexes, and whatever that adds ranks below them anyway.
    RefreshTopPages();
    const std::string bare = BareAddress(text);
    if (!bare.empty() && bare.find(' ') == std::string::npos) {
        for (const TTopPage& top : FTop)
            if (pages.size() < limit && top.Bare.starts_with(bare)) AddUnseen(pages, top.Page);
        // Every text that starts with `bare` sorts below bare + U+10FFFF.
        Collect(" AND u.bare >= ? AND u.bare < ?", {bare, bare + "\xF4\x8F\xBF\xBF"}, limit, pages);
    }
    // One character would match nearly everything: the host group suffices.
    if (CharCount(text) < 2) return pages;
    const std::vector<std::string> words = Words(LowerAscii(std::string(text)));
    for (const TTopPage& top : FTop) {
        if (pages.size() >= limit) break;
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return top.LowerURL.find(w) != std::string::npos ||
                   top.LowerTitle.find(w) != std::string::npos;
        });
        if (all) AddUnseen(pages, top.Page);
    }
    // Without a word of three characters the index cannot help, and reading every row is what
    // would cost a frame: the most visited pages have answered.
    const TContains indexed = ContainsEvery(text);
    // Where holds placeholders rather than typed text, so a user typing "MATCH" cannot mislead
    // this test.
    if (indexed.Where.find("MATCH") != std::string::npos)
        Collect(indexed.Where, indexed.Args, limit, pages);
    return pages;
}

std::vector<THistoryVisit> THistoryDb::Visits(int64_t from, int64_t to, std::string_view filter,
                                              size_t limit) {
    std::vector<THistoryVisit> visits;
    if (!FValid) return visits;
    const TContains contains = ContainsEvery(filter);
    // The two time placeholders stand before those of the filter, so they are bound first. Visits
    // with the same time are ordered by id, the higher one first.
    auto s = FDb.Prepare("SELECT v.id, u.url, u.title, v.time, v.engine "
                         "FROM visits v JOIN urls u ON u.id = v.url_id "
                         "WHERE v.time >= ? AND v.time < ?" +
                         contains.Where + " ORDER BY v.time DESC, v.id DESC LIMIT ?");
    int i = 1;
    s.Bind(i++, from).Bind(i++, to);
    for (const std::string& arg : contains.Args)
        s.Bind(i++, arg);
    s.Bind(i, int64_t(limit));
    while (s.Step())
        visits.push_back({s.Integer(0), s.Text(1), s.Text(2), s.Integer(3), int(s.Integer(4))});
    return visits;
}

// Gives 0 when the query cannot be prepared, so 0 does not prove an empty history.
int64_t THistoryDb::VisitCount() {
    auto s = FDb.Prepare("SELECT count(*) FROM visits");
    return s.Step() ? s.Integer(0) : 0;
}

} // namespace ovx
