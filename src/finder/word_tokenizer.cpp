// The word table's own tokenizer. Its texts come from IndexText, which has
// already folded them and made blank everything that is no part of a word;
// so a word is a run of bytes above the blank, handed to the table where it
// lies, without the copy and the per-byte tests of a general tokenizer.
#include "finder/index_internal.h"

namespace {

// One tokenizer serves every table: it keeps no state.
Fts5Tokenizer* const kTokenizer = reinterpret_cast<Fts5Tokenizer*>(1);

int Create(void*, const char**, int, Fts5Tokenizer** out) {
  *out = kTokenizer;
  return SQLITE_OK;
}

void Delete(Fts5Tokenizer*) {}

int Tokenize(Fts5Tokenizer*, void* ctx, int, const char* text, int n,
             int (*token)(void*, int, const char*, int, int, int)) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
  while (i < n) {
    while (i < n && t[i] <= ' ') ++i;
    int start = i;
    while (i < n && t[i] > ' ') ++i;
    if (i > start) {
      int rc = token(ctx, 0, text + start, i - start, start, i);
      if (rc != SQLITE_OK) return rc;
    }
  }
  return SQLITE_OK;
}

fts5_api* Fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &s, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(s, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(s);
  sqlite3_finalize(s);
  return api;
}

}  // namespace

bool RegisterWordTokenizer(sqlite3* db) {
  fts5_api* api = Fts5Api(db);
  if (!api || api->iVersion < 2) return false;
  static fts5_tokenizer tokenizer = {Create, Delete, Tokenize};
  return api->xCreateTokenizer(api, kWordTokenizer, nullptr, &tokenizer, nullptr) == SQLITE_OK;
}
