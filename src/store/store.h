// Message store use: the area lock every writer takes, with its retries,
// lastread pointers, area counts and the saved reading position, the files
// that sit beside a base. Draws nothing: a failure comes back as a FileFault
// for the screen to show, and the wait for a lock asks the caller's LockWait.
//
//   area_lock.cpp      AreaLock: the area lock, waited for as the caller says
//   area_fault.cpp     AreaFault: why an operation on an area failed
//   area_folder.cpp    CheckAreaFolder, AreaOpenFault: an area's directory
//   lastread.cpp       lastread files
//   area_counts.cpp    counts and the saved position
//   area_texts.cpp     AreaTexts and the per-area files
//   mark_received.cpp  MarkReceived
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "model/model.h"

// How a writer waits while another program holds the area: asked after each
// failed try, true tries again (the screens pause and watch for ESC). An area
// that cannot be locked for another reason (its files read-only, missing,
// damaged) is not tried again: CannotLock is told why.
struct LockWait {
  virtual ~LockWait() = default;
  virtual bool TryAgain() = 0;
  virtual void CannotLock(const FileFault& fault) = 0;
};

// The area lock, held from the constructor to the destructor (or Release).
// The lock is counted on the handle, so a guard taken while another guard
// of the same handle holds it succeeds at once, and the area stays locked
// until the outermost one lets go. With no area nothing is held.
class AreaLock {
 public:
  // One try, never waits: not held while another program holds the area
  // (msgapierr says why).
  explicit AreaLock(MSGA* area);
  // Tries again as long as `wait` says; not held when it gave up or was
  // told that the area cannot be locked.
  AreaLock(MSGA* area, LockWait& wait);
  ~AreaLock();
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;
  bool Held() const { return area_ != nullptr; }
  // Lets go before the end of the scope (before a notice waits for a key).
  void Release();

 private:
  MSGA* area_ = nullptr;
};

// A failed operation on an open area as the user is told of it: `text` as
// the caller shows it ("Error deleting message"), and beside it what the
// library's error and a look at the area's files tell: locked by another
// program (nothing was changed), read-only or missing (with the path and the
// system's error text), damaged.
FileFault AreaFault(const char* text, MSGA* area);

// Whether the directory an area's files go into is there: Present; ToCreate
// for a *.MSG directory that is made on first use (the directory above it
// exists); ParentMissing when the directory that must hold it is missing (it
// is never made).
enum class AreaFolder { Present, ToCreate, ParentMissing };
AreaFolder CheckAreaFolder(const Area* area);
// Why MsgOpenArea failed for the area (`error` is errno after it): the text
// "Error opening area." with the path and the cause.
FileFault AreaOpenFault(const Area* area, int error);

UMSGID ReadLastread(Area* area);
dword FindLastreadMsg(Area* area, MSGA* handle);
dword FirstMsgNumber(MSGA* handle);
int32_t RefreshAreaCounts(Area* area, MSGA* handle);
std::optional<FileFault> WriteLastread(Area* area, UMSGID uid);
// The lastread of a visit: the uid the shown message has now. When the area
// was renumbered and the message is gone, the slot keeps what the renumbering
// program wrote there.
std::optional<FileFault> WriteLastreadShown(Area* area, MSGA* handle, MSGKEY* shown);
// The reading position across a command that may add, remove or renumber
// messages. Held by the shown message's key when one is given (a packer may
// renumber the area meanwhile); without one, or when that message is gone,
// the place is the current message's uid (its neighbour after a deletion).
// RestorePosition gives the number to show, 0 when the area is empty.
// The place is kept in the run's one slot, SAVED.
UMSGID SavePosition(SavedPosition& saved, MSGA* handle);
void SavePosition(SavedPosition& saved, MSGA* handle, const MSGKEY& shown);
dword RestorePosition(SavedPosition& saved, MSGA* handle);


// The box of a command on a message that is no longer in the area (killed,
// or purged by a packer that renumbered it): the command changes nothing.
inline constexpr char kMessageGone[] = "Message not found: it was removed from the area!";

// Sets MSGREAD in the stored header of the keyed message (found again, so a
// renumbering meanwhile does not hit another one) unless `header`, as
// loaded, has it already; false when the base could not be updated.
bool MarkReceived(MSGA* handle, MSGKEY* key, const XMSG& header);

// The per-area greetings, signoff, origin and saved search of the area the
// user is in.
constexpr size_t AREA_TEXT_MAX = 99;
struct AreaTextsRecord {
  std::string hello;        // each at most AREA_TEXT_MAX characters
  std::string repHello;
  std::string followHello;
  std::string signoff;
  std::string origin;
  std::string savedSearch[10];  // at most 25 characters each
  uint8_t savedAllAreas = 0;
  uint8_t savedAllMessages = 0;
};
extern AreaTextsRecord AreaTexts;

// Fills AreaTexts from the area's files (the global texts where there are
// none) and makes the area's address the current one of the run.
void LoadAreaSettings(RunState& run, Area* area);
// Writes AreaTexts' greetings and origin to the area's files; one fault for
// each file that could not be replaced, which then keeps its old text.
std::vector<FileFault> SaveAreaTexts(Area* area);

// The fault when the settings file could not be replaced (AreaTexts then
// keeps the search it had).
std::optional<FileFault> SaveSearchSettings(Area* area, bool allAreas, bool allMessages,
                                            const SearchLine* lines, int count);

// File names of the per-area files.
std::string AreaSettingsFile(const Area* area);
std::string AreaOriginFile(const Area* area);
