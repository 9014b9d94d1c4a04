/*
 * Wraps a SQLite connection and its prepared statements so that both are released by their owners.
 * Prepare hands out a statement, Bind calls are chained on it, and Step or Run executes it. Errors
 * are remembered instead of thrown: a failed Prepare gives an empty statement, a failed Bind marks
 * it, and Step and Run then return false.
 */
#include "shell/history/SqliteDb.h"

#include <sqlite3.h>

namespace ovx {

void TSqliteStatement::TFinalize::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass temporaries.
TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view text) {
    if (FStmt && sqlite3_bind_text(FStmt.get(), index, text.data(), int(text.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK)
        FFailed = true;
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, int64_t value) {
    if (FStmt && sqlite3_bind_int64(FStmt.get(), index, value) != SQLITE_OK) FFailed = true;
    return *this;
}

// False means either the end of the rows or a failure; Run tells the two apart.
bool TSqliteStatement::Step() {
    if (!FStmt || FFailed) return false;
    const int rc = sqlite3_step(FStmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) FFailed = true;
    return false;
}

bool TSqliteStatement::Run() {
    while (Step()) {
    }
    return FStmt && !FFailed;
}

// Needs a current row. The text is fetched before its length, so the byte count belongs to the
// UTF-8 form.
std::string TSqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(FStmt.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              size_t(sqlite3_column_bytes(FStmt.get(), column)))
                : std::string();
}

int64_t TSqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(FStmt.get(), column);
}

void TSqliteDb::TClose::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

TSqliteDb::TSqliteDb(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        FError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite can return a handle even when opening fails, and it must still be closed.
        sqlite3_close_v2(db);
        return;
    }
    FDb.reset(db);
    // The writer thread and the window's reads share the file; a short wait beats a failure.
    sqlite3_busy_timeout(db, 2000);
}

bool TSqliteDb::Exec(const std::string& sql) {
    if (!FDb) return false;
    char* message = nullptr;
    if (sqlite3_exec(FDb.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    FError = message ? message : "unknown error";
    sqlite3_free(message);
    return false;
}

std::string TSqliteDb::LastError() const {
    if (!FError.empty() || !FDb) return FError;
    return sqlite3_errmsg(FDb.get());
}

int TSqliteDb::LastCode() const {
    // The mask drops the extended part: SQLITE_BUSY_SNAPSHOT (517) compares as SQLITE_BUSY (5).
    return FDb ? sqlite3_errcode(FDb.get()) & 0xFF : SQLITE_CANTOPEN;
}

TSqliteStatement TSqliteDb::Prepare(std::string_view sql) {
    if (!FDb) return {};
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb.get(), sql.data(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        FError = sqlite3_errmsg(FDb.get());
        return {};
    }
    return TSqliteStatement(stmt);
}

} // namespace ovx
