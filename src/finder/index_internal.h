// What the files of the index share: the open database and small helpers
// around SQLite statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/model.h"

// The open index, null when there is none.
sqlite3* IndexDb();
// Runs SQL without results; false on an error.
bool IndexExec(const char* sql);
// A prepared statement that finalizes itself.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  explicit Statement(const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt != nullptr; }
  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
  void reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  int64_t integer(int col) const { return sqlite3_column_int64(stmt, col); }
  std::string text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    return t ? std::string(reinterpret_cast<const char*>(t), (size_t)sqlite3_column_bytes(stmt, col)) : "";
  }
};
// Many statements in one read of the index: each statement on its own would
// take and give back the file's locks (system calls) by itself. Inside the
// updater's open transaction it adds nothing.
struct ReadTransaction {
  ReadTransaction();
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  bool own = false;
};
// The index could not be used any more (damaged under us): it is dropped and
// made again at the next IndexOpen, which the updater asks for.
void IndexFailed(const char* what);
// Messages dropped from the index whose words stay behind in the word table
// (rows no message names any more); past a limit the index is built anew.
void IndexCountDropped(int64_t rows);
// Forgets what the updater planned (the index was made anew).
void IndexForgetPlans();
// Ends the updater's open batch: its words into the word table (keep), or
// dropped with the transaction.
void IndexEndBatch(bool keep);
// The word table's tokenizer (words are runs of bytes above the blank), made
// known to a newly opened database; false when SQLite has no FTS5.
constexpr char kWordTokenizer[] = "kelpo_words";
bool RegisterWordTokenizer(sqlite3* db);
// Local text (the code page's bytes) folded and in UTF-8, for the word table:
// ASCII letters in lower case, digits, and blanks for everything else of
// ASCII and for what is not a letter beyond it.
std::string IndexText(const char* text, size_t n, bool skipKludgeLines);
// True when the open index failed under us and must be made anew.
bool IndexNeedsReopen();
int64_t IndexDroppedRows();
// Empties every table (the index starts over in the same file).
bool IndexEmpty();
// Gives a part of the file's unused pages back; false when there are few.
bool IndexShrinkStep();
// The format an area's messages are indexed under: MSGTYPE_SQUISH,
// MSGTYPE_JAM or MSGTYPE_SDM.
int IndexFormat(const Area* area);
// The index's areas that are configured now, by their row.
std::unordered_map<int64_t, Area*> ConfiguredAreas();
