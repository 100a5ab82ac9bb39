// The two formats behind the public operations. msgapi.cpp chooses by the
// area type's Squish bit; each format keeps its state in MSGA::impl and
// MSGH::impl and sets msgapierr itself.
#pragma once

#include "msgapi/msgapi.h"

extern MINF msgapiInfo;  // what MsgOpenApi was given (default zone)

// Month abbreviations of the FTS-0001 date text, and that text
// ("DD Mon YY  HH:MM:SS", 19 characters and a NUL) made from a stamp; both
// formats write it.
extern const char* const kFtscMonths[12];
void FtscDateText(SCOMBO stamp, char out[20]);

// The lock every tool takes on a base: an exclusive (F_WRLCK) or released
// (F_UNLCK) open-file-description lock on byte 0 of fd, never waiting. False
// when not granted; *busy says another program holds it.
bool MsgLockByte(int fd, short type, bool* busy);
// A number given to MsgOpenMsg, the relative ones resolved, in a base whose
// messages are numbered 1..num_msg.
dword MsgResolveNumber(const MSGA* area, dword msgn);

MSGA* SquishOpenArea(const char* path, word mode, word type);
int SquishCloseArea(MSGA* area);
MSGH* SquishOpenMsg(MSGA* area, word mode, dword msgn);
int SquishCloseMsg(MSGH* msg);
int32_t SquishReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                      char* ctxt);
int SquishWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen,
                   dword totlen, dword clen, const char* ctxt);
int SquishKillMsg(MSGA* area, dword msgn);
int SquishLock(MSGA* area);
int SquishUnlock(MSGA* area);
UMSGID SquishMsgnToUid(MSGA* area, dword msgn);
dword SquishUidToMsgn(MSGA* area, UMSGID uid, word type);
int32_t SquishGetTextLen(MSGH* msg);
int32_t SquishGetCtrlLen(MSGH* msg);
std::vector<dword> SquishListNumbers(MSGA* area);

// The area lock held across finding a message and changing it.
bool SquishHold(MSGA* area);
void SquishRelease(MSGA* area);
dword SquishEpoch(MSGA* area);
// Header field edits of message n as stored (Squish: lock held).
int SquishEditHeader(MSGA* area, dword n, const MSGEDIT& edit);
int SdmEditHeader(MSGA* area, dword n, const MSGEDIT& edit);

MSGA* SdmOpenArea(const char* path, word mode, word type);
int SdmCloseArea(MSGA* area);
MSGH* SdmOpenMsg(MSGA* area, word mode, dword msgn);
int SdmCloseMsg(MSGH* msg);
int32_t SdmReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                   char* ctxt);
int SdmWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen, dword totlen,
                dword clen, const char* ctxt);
int SdmKillMsg(MSGA* area, dword msgn);
int SdmLock(MSGA* area);
int SdmUnlock(MSGA* area);
UMSGID SdmMsgnToUid(MSGA* area, dword msgn);
dword SdmUidToMsgn(MSGA* area, UMSGID uid, word type);
int32_t SdmGetTextLen(MSGH* msg);
int32_t SdmGetCtrlLen(MSGH* msg);
std::vector<dword> SdmListNumbers(MSGA* area);

MSGA* JamOpenArea(const char* path, word mode, word type);
int JamCloseArea(MSGA* area);
MSGH* JamOpenMsg(MSGA* area, word mode, dword msgn);
int JamCloseMsg(MSGH* msg);
int32_t JamReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen, char* ctxt);
int JamWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen, dword totlen,
                dword clen, const char* ctxt);
int JamKillMsg(MSGA* area, dword msgn);
int JamLockArea(MSGA* area);
int JamUnlockArea(MSGA* area);
UMSGID JamMsgnToUid(MSGA* area, dword msgn);
dword JamUidToMsgn(MSGA* area, UMSGID uid, word type);
int32_t JamGetTextLen(MSGH* msg);
int32_t JamGetCtrlLen(MSGH* msg);
std::vector<dword> JamListNumbers(MSGA* area);
dword JamEpoch(MSGA* area);
// The area lock held across finding a message and changing it.
bool JamHold(MSGA* area);
void JamRelease(MSGA* area);
int JamEditHeader(MSGA* area, dword n, const MSGEDIT& edit);
