#pragma once
// A thin owner of one SQLite connection and its prepared statements: no exceptions, each call
// reports success, and the last error text is kept for the trace.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ovx {

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    explicit TSqliteStatement(sqlite3_stmt* stmt) : FStmt(stmt) {}
    bool Valid() const { return FStmt != nullptr; }
    TSqliteStatement& Bind(int index, std::string_view text);
    TSqliteStatement& Bind(int index, int64_t value);
    // True while there is a row to read; false at the end or on an error.
    bool Step();
    // Runs to the end; true when no step failed.
    bool Run();
    std::string Text(int column) const;
    int64_t Integer(int column) const;

private:
    struct TFinalize {
        void operator()(sqlite3_stmt* s) const;
    };
    std::unique_ptr<sqlite3_stmt, TFinalize> FStmt;
    bool FFailed = false;
};

class TSqliteDb {
public:
    // Opens (creating when missing) the database file; Valid() tells whether that worked.
    explicit TSqliteDb(const std::string& path);
    bool Valid() const { return FDb != nullptr; }
    // Runs statements without results (schema, pragmas, transactions).
    bool Exec(const std::string& sql);
    TSqliteStatement Prepare(std::string_view sql);
    // The last failure of Exec or Prepare, else SQLite's message for the last call.
    std::string LastError() const;
    // SQLite's primary result code of the last failure (SQLITE_CANTOPEN when never opened).
    int LastCode() const;
    sqlite3* Handle() const { return FDb.get(); }

private:
    struct TClose {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, TClose> FDb;
    std::string FError;
};

} // namespace ovx
