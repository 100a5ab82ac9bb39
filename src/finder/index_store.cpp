// The index database: where it lives, its schema, and making it anew when
// the one there cannot be used. Everything in it can be rebuilt from the
// bases, so a damaged, locked or foreign file is removed rather than repaired.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "finder/finder.h"
#include "finder/index_internal.h"
#include "platform/platform.h"

namespace {

// Raised whenever the tables or what goes into them change meaning.
constexpr int kIndexVersion = 2;
constexpr char kFileName[] = "index.sqlite";
constexpr int kBusyMs = 1000;
constexpr int kStepBusyMs = 20;

sqlite3* db = nullptr;
bool failed = false;
std::string lastNotice;

const char* const kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
    // One row per area the index has seen, by path and format: the file
    // identity at indexing time and the state of its files when it was last
    // brought up to date.
    "CREATE TABLE areas(id INTEGER PRIMARY KEY, path TEXT NOT NULL, format INTEGER NOT NULL,"
    " ident TEXT NOT NULL DEFAULT '', stamp TEXT NOT NULL DEFAULT '', generation INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(path, format));"
    // One row per message. id is the word table's rowid: the written date in
    // the high bits, so that the word table gives hits newest first.
    "CREATE TABLE msgs(id INTEGER PRIMARY KEY, area INTEGER NOT NULL, format INTEGER NOT NULL,"
    " uid INTEGER NOT NULL, generation INTEGER NOT NULL, fileid INTEGER NOT NULL, keyhash INTEGER NOT NULL,"
    " date INTEGER NOT NULL, fromname TEXT NOT NULL, toname TEXT NOT NULL, subj TEXT NOT NULL,"
    " fromaddr TEXT NOT NULL, msgid TEXT NOT NULL, reply TEXT NOT NULL, replyto INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX msgs_uid ON msgs(area, uid);"
    "CREATE INDEX msgs_msgid ON msgs(msgid) WHERE msgid <> '';"
    "CREATE INDEX msgs_reply ON msgs(reply) WHERE reply <> '';"
    "CREATE INDEX msgs_replyto ON msgs(area, replyto) WHERE replyto <> 0;"
    // The words only (no copy of the texts: the bases hold those, and no
    // sizes for ranking: hits come by date). The texts come folded, with
    // everything that is no part of a word made blank (index_text.cpp).
    "CREATE VIRTUAL TABLE words USING fts5(fromname, toname, subj, body, content='', detail=full,"
    " columnsize=0, tokenize='kelpo_words');";

std::string IndexPath() { return IndexDirectory() + "/" + kFileName; }

void RemoveIndexFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

bool MakeDirectories(const std::string& dir) {
  std::string sofar;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    sofar = dir.substr(0, pos);
    if (sofar.empty()) continue;
    if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string MetaValue(const char* key, int* rc) {
  Statement s("SELECT value FROM meta WHERE key = ?");
  if (!s.ok()) {
    *rc = sqlite3_errcode(db);
    return "";
  }
  s.bind(1, std::string(key));
  *rc = s.step();
  return *rc == SQLITE_ROW ? s.text(0) : "";
}

void SetMeta(const char* key, const std::string& value) {
  Statement s("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  s.bind(1, std::string(key)).bind(2, value).step();
}

// The code page decides how texts were folded: an index made under another
// one finds the wrong words.
std::string CodepageName() { return LocalCodepageSet() ? LocalCodepage() : "CP437"; }

// Opens the file at path. Empty when it can be used; else why not, for the
// notice.
std::string TryOpen(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    db = nullptr;
    return why;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  if (!RegisterWordTokenizer(db)) return "not usable: this SQLite lacks FTS5";
  // A cache: a crash may cost the last steps (they are done again), never
  // the file. Pages and the word table's pending terms are kept in memory
  // generously, so that indexing writes in large pieces.
  // Pages the word table's merges free are given back to the system (this
  // takes only in a new file, before the journal mode writes its header).
  int rc = sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;"
                        " PRAGMA wal_autocheckpoint=16384;", nullptr, nullptr, nullptr);
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return "locked by another program";
  if (rc != SQLITE_OK) return "damaged";
  std::string version = MetaValue("version", &rc);
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return "locked by another program";
  if (rc == SQLITE_ERROR) {
    // No meta table: a new file, or a foreign one.
    Statement count("SELECT count(*) FROM sqlite_master");
    if (!count.ok() || count.step() != SQLITE_ROW) return "damaged";
    if (count.integer(0) != 0) return "not an index of this program";
    if (!IndexExec("BEGIN") || !IndexExec(kSchema)) return "damaged";
    SetMeta("version", std::to_string(kIndexVersion));
    SetMeta("codepage", CodepageName());
    SetMeta("dropped", "0");
    if (!IndexExec("COMMIT")) return "damaged";
    // Segments of the word table are merged 16 at a time rather than 4:
    // a build from nothing writes its words fewer times over, and a query
    // still meets few segments.
    IndexExec("INSERT INTO words(words, rank) VALUES('automerge', 16)");
    IndexExec("INSERT INTO words(words, rank) VALUES('hashsize', 33554432)");
    sqlite3_busy_timeout(db, kStepBusyMs);
    return "";
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return "damaged";
  if (version != std::to_string(kIndexVersion)) return "of another version";
  IndexExec("INSERT INTO words(words, rank) VALUES('hashsize', 33554432)");
  // From now on a lock held by another Kelpo costs a step, never a wait.
  sqlite3_busy_timeout(db, kStepBusyMs);
  if (MetaValue("codepage", &rc) != CodepageName()) return "made for another code page";
  // The word table is read at every query; a damaged one shows here.
  Statement probe("SELECT count(*) FROM msgs");
  if (!probe.ok() || probe.step() != SQLITE_ROW) return "damaged";
  return "";
}

}  // namespace

std::string IndexDirectory() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (cache && cache[0] == '/') return std::string(cache) + "/kelpo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache/kelpo";
}

bool IndexOpen(std::string* notice) {
  notice->clear();
  IndexClose();
  failed = false;
  std::string dir = IndexDirectory();
  if (!MakeDirectories(dir)) {
    *notice = "Cannot make " + dir + " for the search index: " + std::strerror(errno);
    return false;
  }
  std::string path = IndexPath();
  std::string why = TryOpen(path);
  if (why.empty()) return true;
  IndexClose();
  RemoveIndexFiles(path);
  IndexForgetPlans();
  failed = false;
  std::string again = TryOpen(path);
  if (!again.empty()) {
    IndexClose();
    *notice = "Cannot make the search index " + path + ": " + again;
    return false;
  }
  *notice = "The search index " + path + " was " + why + ": it is built anew";
  lastNotice = *notice;
  return true;
}

void IndexClose() {
  // What the updater did since its last commit is kept.
  bool open = db && !failed && !sqlite3_get_autocommit(db);
  IndexEndBatch(open);
  if (open) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

const std::string& IndexNotice() { return lastNotice; }

bool IndexIsOpen() { return db != nullptr && !failed; }

sqlite3* IndexDb() { return failed ? nullptr : db; }

bool IndexExec(const char* sql) {
  if (!db) return false;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) IndexFailed("damaged");
  return rc == SQLITE_OK;
}

void IndexFailed(const char*) { failed = true; }

bool IndexNeedsReopen() { return db != nullptr && failed; }

void IndexCountDropped(int64_t rows) {
  int rc = 0;
  int64_t dropped = std::atoll(MetaValue("dropped", &rc).c_str()) + rows;
  SetMeta("dropped", std::to_string(dropped));
}

int64_t IndexDroppedRows() {
  int rc = 0;
  return std::atoll(MetaValue("dropped", &rc).c_str());
}

namespace {

int64_t FreePages(int64_t* total) {
  Statement free("PRAGMA freelist_count");
  Statement pages("PRAGMA page_count");
  if (free.step() != SQLITE_ROW || pages.step() != SQLITE_ROW) return 0;
  *total = pages.integer(0);
  return free.integer(0);
}

}  // namespace

bool IndexShrinkStep() {
  int64_t total = 0;
  int64_t unused = FreePages(&total);
  // A little room stays for the next merges.
  if (unused < 256 || unused * 20 < total) return false;
  IndexExec("PRAGMA incremental_vacuum(2048)");
  // A file made without room to give back (auto_vacuum off) keeps its pages.
  return FreePages(&total) < unused;
}

void IndexCheckpoint() {
  if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

int64_t IndexFileBytes() {
  int64_t total = 0;
  std::string path = IndexPath();
  for (const char* suffix : {"", "-wal"}) {
    struct stat st{};
    if (stat((path + suffix).c_str(), &st) == 0) total += st.st_size;
  }
  return total;
}

// Starts the index over: every table emptied, the word table too.
bool IndexEmpty() {
  // A savepoint: the updater's transaction may be open.
  if (!IndexExec("SAVEPOINT empty")) return false;
  bool ok = IndexExec("DELETE FROM msgs; DELETE FROM areas; INSERT INTO words(words) VALUES('delete-all');");
  SetMeta("dropped", "0");
  if (!ok) IndexExec("ROLLBACK TO empty");
  return IndexExec("RELEASE empty") && ok;
}

Statement::Statement(const char* sql) {
  sqlite3* d = IndexDb();
  if (!d) return;
  int rc = sqlite3_prepare_v2(d, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) IndexFailed("damaged");
  if (rc != SQLITE_OK) stmt = nullptr;
}

ReadTransaction::ReadTransaction() {
  sqlite3* d = IndexDb();
  own = d && sqlite3_get_autocommit(d) && IndexExec("BEGIN");
}

ReadTransaction::~ReadTransaction() {
  if (own && IndexDb()) IndexExec("COMMIT");
}

Statement::~Statement() {
  if (stmt) sqlite3_finalize(stmt);
}
