// Message store use: the lock-retry loop before every addition of a message,
// lastread pointers, area counts and the saved reading position.
#pragma once

#include "msgapi/msgapi.h"
#include "model/model.h"

// true when the area is locked, false when the user gave up with ESC.
bool LockAreaWithRetry(MSGA* area);

UMSGID ReadLastread(Area* area);
dword FindLastreadMsg(Area* area, MSGA* handle);
dword FirstMsgNumber(MSGA* handle);
int32_t RefreshAreaCounts(Area* area, MSGA* handle);
void WriteLastread(Area* area, UMSGID uid);
// The lastread of a visit: the uid the shown message has now. When the area
// was renumbered and the message is gone, the slot keeps what the renumbering
// program wrote there.
void WriteLastreadShown(Area* area, MSGA* handle, MSGKEY* shown);
UMSGID SavePosition(MSGA* handle);
dword RestorePosition(MSGA* handle);

// File names beside a base: an existing file by its exact name first, then
// with the other case of its extension; new files in the case of the base's
// own files (lower case for a new base).
std::string SquishFileName(const std::string& base, const char* lowerExt);
