// Finding mail: the search index over every area (an SQLite FTS5 database
// under the user's cache directory), the queries run on it, the threads of
// conversations and the ignore rules. Draws nothing: screens show what these
// return, and the indexing runs in small steps that the key-wait loop calls.
//
//   index_store.cpp    IndexOpen, IndexClose: the database, its schema,
//                      rebuilt when damaged, locked or of another version
//   index_text.cpp     IndexText: local text folded into UTF-8, words apart
//   word_tokenizer.cpp RegisterWordTokenizer: the word table's tokenizer
//   index_update.cpp   IndexQueueAll, IndexQueueArea, IndexStep: bringing the
//                      index up to date area by area
//   query_parse.cpp    ParseQuery: words, phrases and field terms
//   run_query.cpp      FindMessages, CheckHit: hits, checked against the base
//   thread_build.cpp   BuildThread: the conversation of a message as a tree
//   ignore_rules.cpp   IsIgnored, ShowCollapsed: the IGNORE lines
//   index_internal.h   what these files share (the open database)
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "message/message.h"
#include "model/model.h"
#include "msgapi/msgapi.h"

// Where the index lives: $XDG_CACHE_HOME/kelpo/, else ~/.cache/kelpo/.
std::string IndexDirectory();
// Opens (or makes) the index. The index is a cache: one that is damaged,
// held by another program or of another version is removed and built anew;
// *notice then says so (empty otherwise). False when even a new one cannot be
// made (*notice has the path and the reason); searching is then off.
bool IndexOpen(std::string* notice);
void IndexClose();
// The notice of the last time the index was made anew (empty: never).
const std::string& IndexNotice();
bool IndexIsOpen();

// Indexing is brought up to date area by area, each area in steps that read
// one message at a time without a lock and come back to the caller within
// their time budget.
void IndexQueueAll();            // every configured area, at the back
void IndexQueueArea(Area* area); // this one first
// Works for about budgetMs milliseconds; true while work is left. The work
// of the steps is committed about once a second, when nothing is left, and
// by IndexClose; what a step indexed is found from the next commit on (or
// after IndexCatchUp).
bool IndexStep(int budgetMs);
// Runs every queued step to the end.
void IndexRunAll();
// Steps for at most maxMs, or until `stop` says so (a key typed): a screen
// that answers from the index first takes in what came in a moment ago.
void IndexCatchUp(int maxMs, const std::function<bool()>& stop);
bool IndexBusy();
// What the indexing is doing, for the status line: messages indexed in this
// run and still to do (of the areas planned so far), areas not yet looked at.
struct IndexProgress {
  long done = 0;
  long todo = 0;
  int areasLeft = 0;
};
IndexProgress IndexStatus();

// A query as the user typed it, taken apart.
struct Query {
  std::string match;   // the FTS5 expression; empty when only filters are given
  std::vector<std::string> areaPatterns;  // area: terms, upper case, '*' wildcards
  int64_t dateFrom = 0;                   // date: terms, Unix time, inclusive
  int64_t dateTo = INT64_MAX;
  std::string error;  // why the query cannot be run; empty when it can
};
Query ParseQuery(const std::string& text);

// One message the index names.
struct IndexHit {
  Area* area = nullptr;
  UMSGID uid = 0;
  int64_t date = 0;  // Unix time of the written date (taken as UTC)
  int64_t id = 0;    // the index's own row
  std::string from, to, subj;  // in the local code page
  std::string msgid, reply;
};
// Hits newest first, at most `limit`, in configured areas only. Not yet
// checked against the bases.
std::vector<IndexHit> FindMessages(const Query& query, size_t limit);
// The message's number in the open area when it is still the message that
// was indexed (its header, MSGID and length unchanged), else 0: the stale
// entry is then dropped from the index and the area queued again.
dword CheckHit(const IndexHit& hit, MSGA* handle);

// The conversation of message uid of the open area, as the lines of a tree
// in the order shown: each message after its parent, one level deeper,
// brothers oldest first. Empty when the message cannot be read.
struct ThreadEntry {
  Area* area = nullptr;
  UMSGID uid = 0;
  int depth = 0;
  int64_t date = 0;
  std::string from, subj;  // in the local code page
  bool current = false;    // the message asked for
};
std::vector<ThreadEntry> BuildThread(Area* area, MSGA* handle, UMSGID uid);
// The REPLY kludge's value in control information ("" when there is none).
std::string ReplyKludge(const char* control, size_t n);

// IGNORE rules. The header's fields are in the local code page.
bool IgnorePatternValid(const IgnoreRule& rule);
bool IgnoreRuleMatches(const IgnoreRule& rule, const XMSG& header, const Area* area);
// Some rule matches, and the message is not to one of the user's names.
bool IsIgnored(const XMSG& header, const Area* area);
// The reader shows the loaded message as its collapsed line: ignored, not
// addressed to the user, not opened from that line before, and ignored
// messages are not being shown in full (showIgnored).
bool ShowCollapsed(const MessageText* message, const Area* area);
// Opened from its collapsed line: shown in full for the rest of the run.
void ExpandIgnored(const Area* area, UMSGID uid);

// The sizes of the database, for the benchmark; IndexCheckpoint first moves
// the write-ahead log into the database.
int64_t IndexFileBytes();
void IndexCheckpoint();
// The hash the index keeps to tell a message again: its key fields and the
// length of its text.
int64_t MessageKeyHash(const MSGKEY& key, int32_t textLength);
// DOS date to the index's Unix time (0 for a date that is not one).
int64_t IndexDate(SCOMBO stamp);
// Such a time as the lists show it ("05 Mar 24"; blanks for none).
std::string IndexDateText(int64_t date);
