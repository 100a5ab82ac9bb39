// Queries on the index, and each hit checked against its base before a
// screen shows it.
#include <algorithm>
#include <fnmatch.h>
#include <unordered_map>

#include "finder/finder.h"
#include "finder/index_internal.h"

namespace {

// A row id holds the date above its low 24 bits, so a span of dates is a span of ids and id order
// is date order.
constexpr int64_t kSeqBits = 24;
// Dates below 2^38 shifted by 24 bits stay below 2^62, within a signed 64-bit id.
constexpr int64_t kMaxDate = (int64_t)1 << 38;
constexpr int32_t kMaxBody = 64000;

}  // namespace

int IndexFormat(const Area* area) {
  if (area->baseType & MSGTYPE_SQUISH) return MSGTYPE_SQUISH;
  if (area->baseType & MSGTYPE_JAM) return MSGTYPE_JAM;
  return MSGTYPE_SDM;
}

// Maps index area ids to configured areas by path and format together. An indexed area that is no
// longer configured, or now has another format, is left out, and FindMessages then skips its rows.
std::unordered_map<int64_t, Area*> ConfiguredAreas() {
  std::unordered_map<std::string, Area*> byPath;
  for (Area* a = FirstArea(settings.areas); a; a = a->next)
    byPath[a->path + "\x01" + std::to_string(IndexFormat(a))] = a;
  std::unordered_map<int64_t, Area*> out;
  Statement s("SELECT id, path, format FROM areas");
  while (s.step() == SQLITE_ROW) {
    auto at = byPath.find(s.text(1) + "\x01" + std::to_string(s.integer(2)));
    if (at != byPath.end()) out[s.integer(0)] = at->second;
  }
  return out;
}

namespace {

// One matching pattern is enough. The tag is raised to capitals because ParseQuery did the same to
// the patterns.
bool AreaWanted(const Area* area, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  std::string tag = area->tag;
  for (char& c : tag) c = (char)std::toupper((unsigned char)c);
  for (const std::string& p : patterns)
    if (fnmatch(p.c_str(), tag.c_str(), 0) == 0) return true;
  return false;
}

}  // namespace

std::vector<IndexHit> FindMessages(const Query& query, size_t limit) {
  std::vector<IndexHit> hits;
  if (!IndexDb() || !query.error.empty()) return hits;
  std::unordered_map<int64_t, Area*> areas = ConfiguredAreas();
  // Clamping comes before the shift, so a large date cannot overflow.
  int64_t low = std::clamp<int64_t>(query.dateFrom, 0, kMaxDate - 1) << kSeqBits;
  // The last id of the second dateTo: for dateTo 1 it is (2 << 24) - 1 = 33554431. An open end
  // would overflow here and becomes INT64_MAX instead.
  int64_t high = query.dateTo >= kMaxDate - 1 ? INT64_MAX : ((query.dateTo + 1) << kSeqBits) - 1;
  const char* columns = "m.id, m.area, m.uid, m.date, m.fromname, m.toname, m.subj, m.msgid, m.reply";
  std::string sql;
  if (!query.match.empty()) {
    // The word table first, in its own order (newest first): the scan stops
    // as soon as enough hits are found.
    sql = std::string("SELECT ") + columns +
          " FROM words CROSS JOIN msgs m ON m.id = words.rowid"
          " WHERE words MATCH ?1 AND words.rowid BETWEEN ?2 AND ?3 ORDER BY words.rowid DESC";
  } else {
    sql = std::string("SELECT ") + columns + " FROM msgs m WHERE m.id BETWEEN ?2 AND ?3 ORDER BY m.id DESC";
  }
  Statement s(sql.c_str());
  if (!s.ok()) return hits;
  // The query without a match has no ?1, but its limits keep the numbers 2 and 3, so the next line
  // serves both forms.
  if (!query.match.empty()) s.bind(1, query.match);
  s.bind(2, low).bind(3, high);
  // Areas are filtered inside the loop, so skipped rows do not count towards limit.
  while (hits.size() < limit && s.step() == SQLITE_ROW) {
    auto at = areas.find(s.integer(1));
    if (at == areas.end() || !AreaWanted(at->second, query.areaPatterns)) continue;
    IndexHit h;
    h.id = s.integer(0);
    h.area = at->second;
    h.uid = (UMSGID)s.integer(2);
    h.date = s.integer(3);
    h.from = s.text(4);
    h.to = s.text(5);
    h.subj = s.text(6);
    h.msgid = s.text(7);
    h.reply = s.text(8);
    hits.push_back(std::move(h));
  }
  return hits;
}

// Returns the message's present number in the base, or 0 when the hit is not confirmed. Without a
// handle or uid nothing can be compared, so the index is left alone.
dword CheckHit(const IndexHit& hit, MSGA* handle) {
  if (!handle || hit.uid == 0) return 0;
  dword msgn = MsgUidToMsgn(handle, hit.uid, UID_EXACT);
  bool same = false;
  if (msgn != 0) {
    if (MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, msgn)) {
      XMSG x;
      int32_t clen = MsgGetCtrlLen(msg);
      // An implausible control length is read as none, which keeps the buffer small; its extra
      // byte keeps the text terminated.
      if (clen < 0 || clen > 1000) clen = 0;
      std::string ctrl((size_t)clen + 1, '\0');
      int32_t len = MsgGetTextLen(msg);
      if (len < 0 || len > kMaxBody) len = 0;
      if (MsgReadMsg(msg, &x, 0, 0, nullptr, (dword)clen, ctrl.data()) >= 0) {
        MSGKEY key;
        MsgMakeKey(handle, msgn, &x, ctrl.data(), (dword)clen, &key);
        Statement s("SELECT keyhash FROM msgs WHERE id = ?");
        s.bind(1, hit.id);
        // Finding the uid is not enough: the key and text length must also give the stored hash,
        // or the entry counts as stale.
        same = s.step() == SQLITE_ROW && s.integer(0) == MessageKeyHash(key, len);
      }
      MsgCloseMsg(msg);
    }
  }
  if (same) return msgn;
  // A stale entry: never shown, and the area is looked at again.
  if (IndexDb()) {
    // This must run before the delete, because it finds the area through the row about to go.
    Statement unstamp("UPDATE areas SET stamp = '' WHERE id = (SELECT area FROM msgs WHERE id = ?)");
    unstamp.bind(1, hit.id).step();
    Statement drop("DELETE FROM msgs WHERE id = ?");
    drop.bind(1, hit.id).step();
    // sqlite3_changes speaks of the latest change, here the delete, so a row already gone is not
    // counted again.
    if (sqlite3_changes(IndexDb()) > 0) IndexCountDropped(1);
  }
  IndexQueueArea(hit.area);
  return 0;
}
