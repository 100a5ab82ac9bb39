// The conversation a message belongs to, as a tree: each message's parent is
// the message its reply link names (same area), else the one whose MSGID its
// REPLY kludge names (any area: crossposted mail joins up there). A message
// whose parent is missing starts a branch of its own. The index gives the
// links of every area at once; for messages it does not hold yet (an area
// still being indexed) the reply links of the open area are followed in
// the headers.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "finder/finder.h"
#include "finder/index_internal.h"

namespace {

// A conversation larger than this is cut off (one flame war is enough).
constexpr size_t kMaxThread = 5000;

struct Node {
  ThreadEntry entry;
  int64_t areaId = 0;  // 0: not from the index
  std::string msgid, reply;
  UMSGID replyto = 0;
  UMSGID replies[9] = {};
};

using Key = std::pair<Area*, UMSGID>;

struct Builder {
  std::unordered_map<int64_t, Area*> areaOf;   // index row -> configured area
  std::map<Area*, int64_t> idOf;
  std::vector<Node> nodes;
  std::map<Key, size_t> byKey;
  std::set<std::string> msgids;  // of the nodes so far (a crosspost counts once)
  std::deque<size_t> todo;
  Area* area = nullptr;
  MSGA* handle = nullptr;

  Statement byUid{"SELECT uid, date, fromname, subj, msgid, reply, replyto FROM msgs WHERE area = ? AND uid = ?"};
  Statement byMsgid{"SELECT area, uid, date, fromname, subj, msgid, reply, replyto FROM msgs WHERE msgid = ? AND msgid <> ''"};
  // The answers to a message: by their REPLY kludge, or by their reply link
  // in its area (each row once, from the two indexes).
  Statement byChildren{
      "SELECT area, uid, date, fromname, subj, msgid, reply, replyto FROM msgs"
      " WHERE (reply = ?1 AND reply <> '') OR (area = ?2 AND replyto = ?3 AND replyto <> 0)"};

  void Add(Node n) {
    if (nodes.size() >= kMaxThread) return;
    Key k{n.entry.area, n.entry.uid};
    if (byKey.count(k)) return;
    if (!n.msgid.empty() && msgids.count(n.msgid)) return;
    if (!n.msgid.empty()) msgids.insert(n.msgid);
    byKey[k] = nodes.size();
    todo.push_back(nodes.size());
    nodes.push_back(std::move(n));
  }

  // The rows of a query whose columns start with the area.
  void AddRows(Statement& s) {
    while (s.step() == SQLITE_ROW) {
      auto at = areaOf.find(s.integer(0));
      if (at == areaOf.end()) continue;
      Node n;
      n.areaId = s.integer(0);
      n.entry.area = at->second;
      n.entry.uid = (UMSGID)s.integer(1);
      n.entry.date = s.integer(2);
      n.entry.from = s.text(3);
      n.entry.subj = s.text(4);
      n.msgid = s.text(5);
      n.reply = s.text(6);
      n.replyto = (UMSGID)s.integer(7);
      Add(std::move(n));
    }
    s.reset();
  }

  bool FromIndex(Area* a, UMSGID uid, Node* n) {
    auto id = idOf.find(a);
    if (id == idOf.end() || !byUid.ok()) return false;
    byUid.bind(1, id->second).bind(2, uid);
    bool found = byUid.step() == SQLITE_ROW;
    if (found) {
      n->areaId = id->second;
      n->entry.area = a;
      n->entry.uid = uid;
      n->entry.date = byUid.integer(1);
      n->entry.from = byUid.text(2);
      n->entry.subj = byUid.text(3);
      n->msgid = byUid.text(4);
      n->reply = byUid.text(5);
      n->replyto = (UMSGID)byUid.integer(6);
    }
    byUid.reset();
    return found;
  }

  // The message read from the open area: its header and kludges.
  bool FromHeader(UMSGID uid, Node* n) {
    dword msgn = MsgUidToMsgn(handle, uid, UID_EXACT);
    if (msgn == 0) return false;
    MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, msgn);
    if (!msg) return false;
    XMSG x;
    int32_t clen = MsgGetCtrlLen(msg);
    if (clen < 0 || clen > 1000) clen = 0;
    std::string ctrl((size_t)clen + 1, '\0');
    bool ok = MsgReadMsg(msg, &x, 0, 0, nullptr, (dword)clen, ctrl.data()) >= 0;
    MsgCloseMsg(msg);
    if (!ok) return false;
    HeaderToLocal(&x, ctrl.data(), (size_t)clen);
    MSGKEY key;
    MsgMakeKey(handle, msgn, &x, ctrl.data(), (dword)clen, &key);
    n->entry.area = area;
    n->entry.uid = uid;
    n->entry.date = IndexDate(x.date_written);
    n->entry.from = x.from;
    n->entry.subj = x.subj;
    n->msgid = key.msgid;
    n->reply = ReplyKludge(ctrl.data(), (size_t)clen);
    n->replyto = x.replyto;
    for (int i = 0; i < 9; ++i) n->replies[i] = x.replies[i];
    return true;
  }

  Node Lookup(Area* a, UMSGID uid, bool* found) {
    Node n;
    *found = FromIndex(a, uid, &n) || (a == area && handle && FromHeader(uid, &n));
    return n;
  }

  // Everything linked to node i, up and down.
  void Expand(size_t i) {
    Node n = nodes[i];
    bool found = false;
    // A parent already in the tree needs no lookup; children always do.
    if (n.replyto && !byKey.count({n.entry.area, n.replyto})) {
      Node p = Lookup(n.entry.area, n.replyto, &found);
      if (found) Add(std::move(p));
    }
    for (UMSGID r : n.replies) {
      if (!r) break;
      Node c = Lookup(n.entry.area, r, &found);
      if (found) Add(std::move(c));
    }
    if (!n.reply.empty() && !msgids.count(n.reply) && byMsgid.ok()) {
      byMsgid.bind(1, n.reply);
      AddRows(byMsgid);
    }
    auto id = idOf.find(n.entry.area);
    if ((!n.msgid.empty() || id != idOf.end()) && byChildren.ok()) {
      byChildren.bind(1, n.msgid).bind(2, id != idOf.end() ? id->second : 0).bind(3, n.entry.uid);
      AddRows(byChildren);
    }
  }

  // The parent of node i among the nodes, -1 for none.
  long Parent(size_t i, const std::map<std::string, std::vector<size_t>>& withMsgid) {
    const Node& n = nodes[i];
    if (n.replyto) {
      auto at = byKey.find({n.entry.area, n.replyto});
      if (at != byKey.end() && at->second != i) return (long)at->second;
    }
    if (!n.reply.empty()) {
      auto at = withMsgid.find(n.reply);
      if (at != withMsgid.end()) {
        for (size_t j : at->second)
          if (j != i && nodes[j].entry.area == n.entry.area) return (long)j;
        for (size_t j : at->second)
          if (j != i) return (long)j;
      }
    }
    return -1;
  }
};

}  // namespace

std::string ReplyKludge(const char* control, size_t n) {
  if (!control) return "";
  std::string c(control, strnlen(control, n));
  size_t at = c.find("\x01REPLY:");
  if (at == std::string::npos) return "";
  at += 7;
  while (at < c.size() && c[at] == ' ') ++at;
  size_t end = c.find_first_of("\x01\r\n", at);
  std::string v = c.substr(at, end == std::string::npos ? std::string::npos : end - at);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

std::vector<ThreadEntry> BuildThread(Area* area, MSGA* handle, UMSGID uid) {
  ReadTransaction read;
  Builder b;
  b.area = area;
  b.handle = handle;
  if (IndexDb()) {
    b.areaOf = ConfiguredAreas();
    for (const auto& [id, a] : b.areaOf) b.idOf[a] = id;
  }
  // The shown message as it is in the base now, else as the index has it.
  Node start;
  if (!(handle && b.FromHeader(uid, &start)) && !b.FromIndex(area, uid, &start)) return {};
  b.Add(start);
  while (!b.todo.empty()) {
    size_t i = b.todo.front();
    b.todo.pop_front();
    b.Expand(i);
  }

  std::map<std::string, std::vector<size_t>> withMsgid;
  for (size_t i = 0; i < b.nodes.size(); ++i)
    if (!b.nodes[i].msgid.empty()) withMsgid[b.nodes[i].msgid].push_back(i);
  std::vector<std::vector<size_t>> children(b.nodes.size());
  std::vector<size_t> roots;
  for (size_t i = 0; i < b.nodes.size(); ++i) {
    long p = b.Parent(i, withMsgid);
    if (p >= 0) children[(size_t)p].push_back(i);
    else roots.push_back(i);
  }
  auto older = [&b](size_t x, size_t y) {
    const ThreadEntry& a = b.nodes[x].entry;
    const ThreadEntry& c = b.nodes[y].entry;
    if (a.date != c.date) return a.date < c.date;
    if (a.area != c.area) return a.area->tag < c.area->tag;
    return a.uid < c.uid;
  };
  std::sort(roots.begin(), roots.end(), older);
  for (auto& c : children) std::sort(c.begin(), c.end(), older);

  std::vector<ThreadEntry> out;
  std::vector<bool> shown(b.nodes.size(), false);
  std::function<void(size_t, int)> walk = [&](size_t i, int depth) {
    if (shown[i]) return;
    shown[i] = true;
    ThreadEntry e = b.nodes[i].entry;
    e.depth = depth;
    e.current = e.area == area && e.uid == uid;
    out.push_back(e);
    for (size_t c : children[i]) walk(c, depth + 1);
  };
  for (size_t r : roots) walk(r, 0);
  // Links that run in a circle have no root: each such message is shown too.
  for (size_t i = 0; i < b.nodes.size(); ++i)
    if (!shown[i]) walk(i, 0);
  return out;
}
