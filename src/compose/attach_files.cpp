// File attaches: the subject of a netmail with the attach bit read as file
// specifications with shell wildcards; the user picks among the matching
// files and the subject becomes their paths, spread over extra attach
// messages when they do not fit one subject.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// The subject field holds 71 characters.
constexpr size_t SUBJECT_ROOM = 71;

std::vector<std::string> SplitAtBlanks(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

// One pattern's list, chosen in its window; false when the attach is
// cancelled.
bool ChooseFiles(const std::string& filespec, std::vector<AttachFile>* files) {
  const ColorScheme& colors = settings.colors;
  WindowHandle w = WindowCreate(0, 12, 2, 68, colors.popFrame, colors.popText, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 0, 1, Format("Current filespec: %-35.35s", filespec.c_str()).c_str());
  bool chosen = false;
  if (!FindAttachFiles(filespec, files)) {
    std::string dir = filespec.find('/') == std::string::npos ? "." : filespec.substr(0, filespec.rfind('/') + 1);
    Notice(FitFileMessage("Can't read directory %s!", dir, screenCols - 8).c_str());
  } else if (files->empty()) {
    Notice("No files found!");
  } else if (files->size() == 1) {
    (*files)[0].selected = true;
    Notice(FitFileMessage("%s selected!", (*files)[0].name, screenCols - 8).c_str());
    chosen = true;
  } else {
    chosen = PickAttachFiles(*files);
  }
  w.Close();
  return chosen;
}

}  // namespace

bool FindAttachFiles(const std::string& filespec, std::vector<AttachFile>* found) {
  size_t slash = filespec.rfind('/');
  std::string directory = slash == std::string::npos ? "" : filespec.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? filespec : filespec.substr(slash + 1);
  std::string searched = directory.empty() ? "." : directory;
  DIR* dir = opendir(searched.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    // FNM_PERIOD: hidden files only for a pattern that starts with a dot.
    if (fnmatch(pattern.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
    struct stat st;
    if (stat((searched + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    AttachFile f;
    f.name = e->d_name;
    f.directory = directory;
    f.size = (uint64_t)st.st_size;
    found->push_back(std::move(f));
  }
  closedir(dir);
  std::sort(found->begin(), found->end(), [](const AttachFile& a, const AttachFile& b) { return a.name < b.name; });
  return true;
}

std::vector<std::string> SubjectChunks(const std::vector<std::string>& pieces, size_t room) {
  std::vector<std::string> chunks;
  std::string collected;
  for (const std::string& piece : pieces) {
    if (!collected.empty() && collected.size() + piece.size() > room) {
      chunks.push_back(collected);
      collected.clear();
    }
    collected += piece;
  }
  if (!collected.empty()) chunks.push_back(collected);
  return chunks;
}

int AttachFiles(XMSG* header, MSGA* handle) {
  std::vector<std::string> pieces;
  for (const std::string& filespec : SplitAtBlanks(header->subj)) {
    std::vector<AttachFile> files;
    if (!ChooseFiles(filespec, &files)) return 0;
    for (const AttachFile& f : files)
      if (f.selected) pieces.push_back(f.directory + f.name + " ");
  }
  for (const std::string& piece : pieces) {
    if (piece.size() > SUBJECT_ROOM) {
      Notice(FitFileMessage("%s is too long for a subject!", piece.substr(0, piece.size() - 1), screenCols - 8)
                   .c_str());
      return 0;
    }
  }
  std::vector<std::string> chunks = SubjectChunks(pieces, SUBJECT_ROOM);
  if (chunks.empty()) chunks.push_back("");
  if (chunks.size() > 1) {
    // The extra messages go first, each carrying a full subject; the lock is
    // held for their writing alone.
    bool failed = false;
    {
      AreaLock lock(handle, ScreenLockWait());
      if (!lock.Held()) return 1;
      for (size_t i = 0; i + 1 < chunks.size(); ++i) failed |= !WriteSubjectMessage(header, handle, chunks[i].c_str());
    }
    if (failed) ShowFault(AreaFault("Error writing message!", handle));
  }
  snprintf(header->subj, sizeof header->subj, "%s", chunks.back().c_str());
  return 1;
}
