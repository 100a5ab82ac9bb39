// Bringing the index up to date, area by area and in small steps. An area
// whose files are as they were when it was last indexed costs two stat
// calls. Otherwise its messages are compared with the index: those gone are
// dropped, the new ones indexed one read at a time (no lock is taken: each
// read sees whole messages). An area whose files were replaced (a packer's
// work: new files under the old names) is indexed anew.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

#include "finder/finder.h"
#include "finder/index_internal.h"
#include "message/message.h"

namespace {

constexpr int64_t kSeqBits = 24;
constexpr int64_t kMaxDate = (int64_t)1 << 38;
// Words of dropped messages stay in the word table (it keeps no texts to
// delete them by); past this many, and past the messages still there, the
// index starts over.
constexpr int64_t kDroppedLimit = 100000;

struct Plan {
  Area* area = nullptr;
  int64_t areaId = 0;
  int64_t generation = 0;
  std::string stamp;  // the files' state when planned, stored when done
  std::vector<UMSGID> todo;
  std::unordered_map<UMSGID, int64_t> fileIds;  // *.MSG: the file of each uid
  size_t next = 0;
  bool planned = false;
};

struct Updater {
  std::deque<Area*> waiting;
  std::optional<Plan> current;
  long done = 0;
  long todo = 0;
};

Updater updater;

// The steps are short (the key reader's waits), their work is kept in one
// transaction of about this long: the word table then writes its segments
// in large pieces and merges them seldom. A crash costs this much work,
// done again at the next start.
constexpr int kBatchMs = 1000;

// The words of a batch's messages wait here and go into the word table in
// the order of their rows: the table writes its pending words out as a new
// segment whenever a row comes below the one before (areas overlap in time,
// and mail arrives out of order), which done message by message makes the
// build many times slower. Past this many bytes they go in before the batch
// ends.
constexpr size_t kWaitingWordsBytes = 16 << 20;

struct Words {
  int64_t id = 0;
  std::string from, to, subj, body;
};

struct Batch {
  std::chrono::steady_clock::time_point start;
  std::vector<Area*> areas;  // done in it, to be looked at again if it is lost
  bool startOver = false;
  std::vector<Words> words;
  size_t wordBytes = 0;
};

Batch batch;

// The waiting words into the word table; false when the index failed.
bool WriteWords() {
  std::sort(batch.words.begin(), batch.words.end(), [](const Words& a, const Words& b) { return a.id < b.id; });
  bool ok = true;
  if (!batch.words.empty()) {
    Statement add("INSERT INTO words(rowid, fromname, toname, subj, body) VALUES(?, ?, ?, ?, ?)");
    for (const Words& w : batch.words) {
      add.reset();
      add.bind(1, w.id).bind(2, w.from).bind(3, w.to).bind(4, w.subj).bind(5, w.body);
      if (add.step() != SQLITE_DONE) {
        IndexFailed("damaged");
        ok = false;
        break;
      }
    }
  }
  batch.words.clear();
  batch.wordBytes = 0;
  return ok;
}

using Clock = std::chrono::steady_clock;

// Squish and JAM number their messages by place (uids stay); *.MSG by file.
bool NumberedByPlace(const Area* area) { return IndexFormat(area) != MSGTYPE_SDM; }

std::string StatIdent(const struct stat& st) {
  return std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
}

std::string StatText(const struct stat& st, bool withSize) {
  std::string s = std::to_string((long long)st.st_mtim.tv_sec) + "." + std::to_string((long)st.st_mtim.tv_nsec);
  if (withSize) s += "/" + std::to_string((long long)st.st_size);
  return s;
}

// The identity of the area's files (which files they are) and their stamp
// (what state they are in). False when the area has no files yet.
// A base's headers and its index: a packer writes both anew, a toss or a
// kill changes both.
bool BaseFiles(const std::string& headers, const std::string& index, std::string* ident, std::string* stamp) {
  struct stat d{}, i{};
  if (stat(headers.c_str(), &d) != 0 || stat(index.c_str(), &i) != 0) return false;
  *ident = StatIdent(d) + ":" + std::to_string((unsigned long long)i.st_ino);
  *stamp = StatText(d, true) + ":" + StatText(i, true);
  return true;
}

bool AreaFiles(const Area* area, std::string* ident, std::string* stamp) {
  int format = IndexFormat(area);
  if (format == MSGTYPE_SQUISH)
    return BaseFiles(SquishFileName(area->path, ".sqd"), SquishFileName(area->path, ".sqi"), ident, stamp);
  if (format == MSGTYPE_JAM) return BaseFiles(area->path + ".jhr", area->path + ".jdx", ident, stamp);
  struct stat st{};
  if (stat(area->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *ident = StatIdent(st);
  *stamp = StatText(st, false);
  return true;
}

// A number of a *.MSG area names another message after a renumbering: the
// file under it is another one (a renamed file keeps inode, size and time;
// a file written anew, even on a reused inode, has another time).
int64_t SdmFileId(int dirFd, UMSGID n) {
  struct stat st{};
  std::string name = std::to_string(n) + ".msg";
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    name = std::to_string(n) + ".MSG";
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  }
  uint64_t h = (uint64_t)st.st_ino * 1000003ULL;
  h = (h ^ (uint64_t)st.st_size) * 1099511628211ULL;
  h = (h ^ (uint64_t)st.st_mtim.tv_sec) * 1099511628211ULL;
  h = (h ^ (uint64_t)st.st_mtim.tv_nsec) * 1099511628211ULL;
  return (int64_t)(h >> 1);
}

MSGA* OpenForIndexing(const Area* area) {
  return MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType);
}

// The area's row, made when the index has none.
bool AreaRow(Plan& plan, std::string* ident) {
  int format = IndexFormat(plan.area);
  Statement find("SELECT id, ident, generation FROM areas WHERE path = ? AND format = ?");
  if (!find.ok()) return false;
  find.bind(1, plan.area->path).bind(2, format);
  if (find.step() == SQLITE_ROW) {
    plan.areaId = find.integer(0);
    *ident = find.text(1);
    plan.generation = find.integer(2);
    return true;
  }
  Statement add("INSERT INTO areas(path, format) VALUES(?, ?)");
  add.bind(1, plan.area->path).bind(2, format);
  if (add.step() != SQLITE_DONE) return false;
  plan.areaId = sqlite3_last_insert_rowid(IndexDb());
  ident->clear();
  plan.generation = 0;
  return true;
}

std::string StoredStamp(int64_t areaId) {
  Statement s("SELECT stamp FROM areas WHERE id = ?");
  s.bind(1, areaId);
  return s.step() == SQLITE_ROW ? s.text(0) : "";
}

int64_t DropRows(const char* where, int64_t a, int64_t b = 0) {
  std::string sql = std::string("DELETE FROM msgs WHERE ") + where;
  Statement s(sql.c_str());
  s.bind(1, a);
  if (b) s.bind(2, b);
  s.step();
  int64_t n = sqlite3_changes(IndexDb());
  if (n > 0) IndexCountDropped(n);
  return n;
}

// Compares the area with the index: what is gone is dropped, what is new is
// put on the plan's list. False when nothing is to be done.
bool PlanArea(Plan& plan) {
  std::string ident, stamp, storedIdent;
  if (!AreaFiles(plan.area, &ident, &stamp)) return false;
  if (!AreaRow(plan, &storedIdent)) return false;
  if (storedIdent == ident && StoredStamp(plan.areaId) == stamp) return false;
  if (storedIdent != ident) {
    // Other files under the area's name: every uid there may name another
    // message now.
    DropRows("area = ?", plan.areaId);
    plan.generation++;
    Statement s("UPDATE areas SET ident = ?, stamp = '', generation = ? WHERE id = ?");
    s.bind(1, ident).bind(2, plan.generation).bind(3, plan.areaId).step();
  }
  MSGA* handle = OpenForIndexing(plan.area);
  if (!handle) return false;
  std::vector<UMSGID> uids;
  if (NumberedByPlace(plan.area)) {
    for (dword n = 1; n <= handle->num_msg; ++n) uids.push_back(MsgMsgnToUid(handle, n));
  } else {
    uids = MsgListNumbers(handle);
    int dirFd = open(plan.area->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (UMSGID n : uids) plan.fileIds[n] = dirFd >= 0 ? SdmFileId(dirFd, n) : 0;
    if (dirFd >= 0) close(dirFd);
  }
  MsgCloseArea(handle);
  std::sort(uids.begin(), uids.end());

  std::unordered_map<UMSGID, int64_t> indexed;  // uid -> file id
  {
    Statement s("SELECT uid, fileid FROM msgs WHERE area = ?");
    s.bind(1, plan.areaId);
    while (s.step() == SQLITE_ROW) indexed[(UMSGID)s.integer(0)] = s.integer(1);
  }
  std::unordered_map<UMSGID, bool> present;
  for (UMSGID u : uids) present[u] = true;
  for (const auto& [uid, fileId] : indexed) {
    bool gone = !present.count(uid);
    if (!gone && !NumberedByPlace(plan.area)) gone = plan.fileIds[uid] != fileId;
    if (gone) DropRows("area = ? AND uid = ?", plan.areaId, uid);
    else present[uid] = false;
  }
  for (UMSGID u : uids)
    if (present[u]) plan.todo.push_back(u);
  plan.stamp = stamp;
  updater.todo += (long)plan.todo.size();
  return true;
}

int64_t NextSeq() {
  static int64_t seq = -1;
  if (seq < 0) seq = std::rand() & ((1 << kSeqBits) - 1);
  seq = (seq + 1) & ((1 << kSeqBits) - 1);
  return seq;
}

// Indexes one message; false when the index failed.
bool IndexMessage(Plan& plan, MSGA* handle, UMSGID uid, Statement& addMsg) {
  dword msgn = NumberedByPlace(plan.area) ? MsgUidToMsgn(handle, uid, UID_EXACT) : uid;
  if (msgn == 0) return true;
  MessageText* m = LoadMessage(msgn, handle, false, nullptr, 80);
  if (!m) return true;
  int64_t date = std::clamp<int64_t>(IndexDate(m->header.date_written), 0, kMaxDate - 1);
  const XMSG& h = m->header;
  std::string addr = std::to_string(h.orig.zone) + ":" + std::to_string(h.orig.net) + "/" +
                     std::to_string(h.orig.node) + "." + std::to_string(h.orig.point);
  int64_t fileId = NumberedByPlace(plan.area) ? 0 : plan.fileIds[uid];
  int64_t id = 0;
  int rc = SQLITE_CONSTRAINT;
  // Two messages of the same second may meet on one id: the next one is free.
  for (int tries = 0; tries < 8 && rc == SQLITE_CONSTRAINT; ++tries) {
    id = date << kSeqBits | NextSeq();
    addMsg.reset();
    addMsg.bind(1, id).bind(2, plan.areaId).bind(3, IndexFormat(plan.area));
    addMsg.bind(4, uid).bind(5, plan.generation).bind(6, fileId);
    addMsg.bind(7, MessageKeyHash(m->key, (int32_t)m->bodyLength)).bind(8, date);
    addMsg.bind(9, std::string(h.from)).bind(10, std::string(h.to)).bind(11, std::string(h.subj));
    addMsg.bind(12, addr).bind(13, std::string(m->key.msgid));
    addMsg.bind(14, ReplyKludge(m->control, m->controlLength)).bind(15, h.replyto);
    rc = addMsg.step();
    if (rc == SQLITE_CONSTRAINT) {
      // The same uid indexed meanwhile (another Kelpo): nothing to add.
      Statement have("SELECT 1 FROM msgs WHERE area = ? AND uid = ?");
      have.bind(1, plan.areaId).bind(2, uid);
      if (have.step() == SQLITE_ROW) {
        FreeMessage(m);
        return true;
      }
    }
  }
  if (rc != SQLITE_DONE) {
    FreeMessage(m);
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_FULL || rc == SQLITE_IOERR)
      IndexFailed("damaged");
    return rc == SQLITE_CONSTRAINT;
  }
  Words w;
  w.id = id;
  w.from = IndexText(h.from, std::strlen(h.from), false);
  w.to = IndexText(h.to, std::strlen(h.to), false);
  w.subj = IndexText(h.subj, std::strlen(h.subj), false);
  if (m->body) w.body = IndexText(m->body, std::strlen(m->body), true);
  FreeMessage(m);
  batch.wordBytes += w.from.size() + w.to.size() + w.subj.size() + w.body.size();
  batch.words.push_back(std::move(w));
  updater.done++;
  return batch.wordBytes < kWaitingWordsBytes || WriteWords();
}

enum class Steps { Done, More, Failed };

// Indexes the plan's messages until the deadline.
Steps IndexSome(Plan& plan, Clock::time_point deadline) {
  // An area that cannot be opened now keeps its old stamp: it is looked at
  // again next time.
  MSGA* handle = OpenForIndexing(plan.area);
  if (!handle) return Steps::Failed;
  {
    Statement addMsg(
        "INSERT INTO msgs(id, area, format, uid, generation, fileid, keyhash, date, fromname, toname, subj,"
        " fromaddr, msgid, reply, replyto) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int sinceClock = 0;
    while (plan.next < plan.todo.size()) {
      if (!IndexMessage(plan, handle, plan.todo[plan.next], addMsg)) break;
      plan.next++;
      if (++sinceClock == 16) {
        sinceClock = 0;
        if (Clock::now() >= deadline) break;
      }
    }
  }
  MsgCloseArea(handle);
  if (!IndexDb()) return Steps::Failed;
  return plan.next >= plan.todo.size() ? Steps::Done : Steps::More;
}

void FinishArea(Plan& plan) {
  Statement s("UPDATE areas SET stamp = ? WHERE id = ?");
  s.bind(1, plan.stamp).bind(2, plan.areaId).step();
}

// Too many words of dropped messages: the index starts over.
void StartOverWhenStale() {
  if (IndexDroppedRows() < kDroppedLimit) return;
  Statement live("SELECT count(*) FROM msgs");
  if (live.step() != SQLITE_ROW || IndexDroppedRows() < live.integer(0)) return;
  if (IndexEmpty()) IndexQueueAll();
}

bool Queued(Area* area) {
  if (updater.current && updater.current->area == area) return true;
  return std::find(updater.waiting.begin(), updater.waiting.end(), area) != updater.waiting.end();
}

}  // namespace

int64_t IndexDate(SCOMBO stamp) {
  if (stamp.date == 0) return 0;
  struct tm tm = DosDate_to_TmDate(stamp);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1) return 0;
  return (int64_t)timegm(&tm);
}

std::string IndexDateText(int64_t date) {
  if (date <= 0) return "         ";
  time_t t = (time_t)date;
  struct tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  strftime(text, sizeof text, "%d %b %y", &tm);
  return text;
}

int64_t MessageKeyHash(const MSGKEY& key, int32_t textLength) {
  // FNV-1a over the fields as stored.
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  };
  mix(key.from, strnlen(key.from, sizeof key.from));
  mix("\0", 1);
  mix(key.to, strnlen(key.to, sizeof key.to));
  mix("\0", 1);
  mix(key.subj, strnlen(key.subj, sizeof key.subj));
  mix("\0", 1);
  mix(&key.date_written.date, 2);
  mix(&key.date_written.time, 2);
  mix(key.msgid, strnlen(key.msgid, sizeof key.msgid));
  mix(&textLength, sizeof textLength);
  return (int64_t)(h >> 1);
}

void IndexForgetPlans() {
  updater.current.reset();
  batch = Batch{};
}

void IndexEndBatch(bool keep) {
  if (keep) WriteWords();
  batch = Batch{};
}

void IndexQueueAll() {
  for (Area* a = FirstArea(settings.areas); a; a = a->next)
    if (!Queued(a)) updater.waiting.push_back(a);
}

void IndexQueueArea(Area* area) {
  if (!area) return;
  if (updater.current && updater.current->area == area) return;
  auto at = std::find(updater.waiting.begin(), updater.waiting.end(), area);
  if (at != updater.waiting.end()) updater.waiting.erase(at);
  updater.waiting.push_front(area);
}

bool IndexBusy() { return updater.current.has_value() || !updater.waiting.empty(); }

IndexProgress IndexStatus() {
  IndexProgress p;
  p.done = updater.done;
  p.todo = updater.todo;
  p.areasLeft = (int)updater.waiting.size();
  return p;
}

bool IndexStep(int budgetMs) {
  if (IndexNeedsReopen()) {
    std::string notice;
    if (!IndexOpen(&notice)) {
      updater = Updater{};
      return false;
    }
    IndexQueueAll();
  }
  if (!IndexDb()) {
    updater.waiting.clear();
    updater.current.reset();
    return false;
  }
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
  // Another Kelpo writing now costs this step, never a wait.
  if (sqlite3_get_autocommit(IndexDb())) {
    if (!IndexExec("BEGIN IMMEDIATE")) return IndexBusy();
    batch = Batch{};
    batch.start = Clock::now();
  }
  do {
    if (!updater.current) {
      if (updater.waiting.empty()) break;
      updater.current = Plan{};
      updater.current->area = updater.waiting.front();
      updater.waiting.pop_front();
    }
    Plan& plan = *updater.current;
    if (!plan.planned) {
      plan.planned = true;
      if (!PlanArea(plan)) {
        updater.current.reset();
        continue;
      }
    }
    Steps steps = IndexSome(plan, deadline);
    if (steps == Steps::Done) {
      FinishArea(plan);
      batch.areas.push_back(plan.area);
      updater.current.reset();
      batch.startOver = true;
    } else if (steps == Steps::Failed) {
      updater.current.reset();
      if (!IndexDb()) break;
    }
  } while (Clock::now() < deadline);
  if (IndexDb() && IndexBusy() && Clock::now() - batch.start < std::chrono::milliseconds(kBatchMs)) return true;
  if (!IndexDb()) return IndexBusy();
  if (!WriteWords() || !IndexExec("COMMIT")) {
    // Nothing of the batch was kept: its areas are planned again.
    IndexExec("ROLLBACK");
    if (updater.current) {
      updater.waiting.push_front(updater.current->area);
      updater.current.reset();
    }
    for (Area* a : batch.areas)
      if (!Queued(a)) updater.waiting.push_front(a);
  } else if (batch.startOver) {
    StartOverWhenStale();
  }
  batch = Batch{};
  if (!IndexBusy()) {
    updater.done = 0;
    updater.todo = 0;
    // The words of a large update leave free pages behind: given back in
    // steps too.
    return IndexShrinkStep();
  }
  return true;
}

void IndexCatchUp(int maxMs, const std::function<bool()>& stop) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(maxMs);
  while (IndexBusy() && Clock::now() < end && !stop()) IndexStep(50);
  // The words of the batch so far are found too.
  if (IndexDb() && !sqlite3_get_autocommit(IndexDb())) WriteWords();
}

void IndexRunAll() {
  while (IndexStep(1000)) {
  }
}
