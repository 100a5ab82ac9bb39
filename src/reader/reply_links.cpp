// Following reply links from the shown message: back to the message it
// answers, forward to its replies (a pick list when there are several).
#include <algorithm>
#include <iterator>
#include <vector>

#include "reader/reader.h"
#include "screen/screen.h"

namespace {

// The number of a message of this area with that id, when it can be opened;
// with `header` its header is read too.
dword OpenableNumber(MSGA* handle, UMSGID uid, XMSG* header) {
  if (uid == 0) return 0;
  dword msgn = MsgUidToMsgn(handle, uid, UID_EXACT);
  if (msgn == 0) return 0;
  MsgHandle msg{MsgOpenMsg(handle, MOPEN_READ, msgn)};
  if (!msg) return 0;
  bool ok = !header || MsgReadMsg(msg.get(), header, 0, 0, nullptr, 0, nullptr) >= 0;
  return ok ? msgn : 0;
}

// The shown message's links as stored now: a packer that renumbers the area
// rewrites them into its new numbering. False, after the box that says so,
// when the message went with such a renumbering: its links name other
// messages now.
bool RefreshLinks(MessageText* message, MSGA* handle) {
  dword epoch = message->key.epoch;
  dword n = MsgFindKey(handle, &message->key);
  if (n == 0 && MsgEpoch(handle) != epoch) {
    Notice(kMessageGone);
    return false;
  }
  MsgHandle msg{n != 0 ? MsgOpenMsg(handle, MOPEN_READ, n) : nullptr};
  if (!msg) return true;
  XMSG stored;
  if (MsgReadMsg(msg.get(), &stored, 0, 0, nullptr, 0, nullptr) >= 0) {
    message->header.replyto = stored.replyto;
    std::copy(std::begin(stored.replies), std::end(stored.replies), message->header.replies);
  }
  return true;
}

}  // namespace

int FollowReplyBack(MessageText* message, MSGA* handle) {
  if (!RefreshLinks(message, handle)) return 0;
  return (int)OpenableNumber(handle, message->header.replyto, nullptr);
}

int FollowRepliesForward(MessageText* message, MSGA* handle) {
  if (!RefreshLinks(message, handle)) return 0;
  const UMSGID* replies = message->header.replies;
  if (replies[0] == 0) return 0;
  if (replies[1] == 0) return (int)OpenableNumber(handle, replies[0], nullptr);

  std::vector<dword> numbers;
  std::vector<std::string> items;
  for (int i = 0; i < 10; ++i) {
    XMSG header;
    dword msgn = OpenableNumber(handle, replies[i], &header);
    if (msgn == 0) continue;
    header.from[sizeof header.from - 1] = 0;
    items.push_back(Format(" %-4.4lu %-34s ", (unsigned long)msgn, header.from));
    numbers.push_back(msgn);
  }
  int chosen = PickList(items, 5, 19, 23, 79);
  return chosen >= 0 && chosen < (int)numbers.size() ? (int)numbers[chosen] : 0;
}
