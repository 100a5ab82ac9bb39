// The text of the reply links on the header's first row.
#include <cstdio>
#include <cstring>

#include "reader/reader.h"

std::string ReplyLinkText(MessageText* message, MSGA* handle) {
  constexpr size_t MAX_FIELD = 79;
  char text[MAX_FIELD + 1];
  dword back = message->header.replyto ? MsgUidToMsgn(handle, message->header.replyto, UID_EXACT) : 0;
  if (back)
    std::snprintf(text, sizeof text, "%4ld%c ", long(back), '\x11');
  else
    std::strcpy(text, "      ");
  bool any = false;
  for (UMSGID reply : message->header.replies) {
    if (!reply) continue;
    dword number = MsgUidToMsgn(handle, reply, UID_EXACT);
    if (!number) continue;
    char item[16];
    int length = std::snprintf(item, sizeof item, "%ld ", long(number));
    // A number that would pass 79 characters is skipped whole, but a later, shorter one may still
    // fit: at length 76, "123 " is left out and "45 " goes in.
    if (std::strlen(text) + (size_t)length > MAX_FIELD) continue;
    std::strcat(text, item);
    any = true;
  }
  // With back link 12 the text begins with two blanks, 12, its mark and a blank; that blank, index
  // 5, becomes the replies' mark.
  if (any) text[5] = '\x10';
  return text;
}
