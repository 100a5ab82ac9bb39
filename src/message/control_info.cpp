// The control information of a written message (MSGID, REPLY, INTL, FLAGS
// DIR, the routing kludges of netmail), the zonegate, and the tear and origin
// text.
#include <cstring>
#include <ctime>
#include <string>

#include "message/message.h"
#include "store/store.h"

// The serial of the next MSGID, unique in the process (0: not yet taken from
// the clock).
uint32_t msgidSerial = 0;

namespace {

bool HasKludge(const std::string& control, const char* name) {
  size_t length = strlen(name);
  for (size_t i = control.find('\x01'); i != std::string::npos; i = control.find('\x01', i + 1))
    if (control.compare(i + 1, length, name) == 0) return true;
  return false;
}

std::string IntlKludge(const NETADDR& dest, const NETADDR& orig) {
  return Format("\x01INTL %u:%u/%u %u:%u/%u", dest.zone, dest.net, dest.node, orig.zone, orig.net, orig.node);
}

}  // namespace

std::string OriginText(int akaIndex) {
  const NETADDR& a = settings.akas[akaIndex >= 0 && akaIndex < MAX_AKAS ? akaIndex : 0];
  std::string address = a.point ? Format("(%u:%u/%u.%u)", a.zone, a.net, a.node, a.point)
                                : Format("(%u:%u/%u)", a.zone, a.net, a.node);
  // " * Origin: " + origin + blank + address stays within 79 characters.
  size_t room = address.size() < 67 ? 67 - address.size() : 0;
  if (AreaTexts.origin.size() > room) AreaTexts.origin.resize(room);
  return Format("\n" TEAR_LINE "\n * Origin: %s %s\n", AreaTexts.origin.c_str(), address.c_str());
}

std::string BuildControlInfo(MessageText* original, XMSG* header, bool netmail) {
  if (msgidSerial == 0) msgidSerial = (uint32_t)((uint64_t)time(nullptr) << 4);
  const NETADDR& o = header->orig;
  std::string control = Format("\x01MSGID: %u:%u/%u.%u %lx", o.zone, o.net, o.node, o.point,
                               (unsigned long)msgidSerial);
  ++msgidSerial;
  if (original && original->msgid[0] != '\0') control += Format("\x01REPLY: %s", original->msgid);
  if (netmail && (settings.flags & INTLFORCE)) control += IntlKludge(header->dest, header->orig);
  return control;
}

void ApplyDirectFlag(XMSG* header, std::string* control) {
  if (!settings.arcmailAttach) return;
  if ((header->attr & (MSGCRASH | MSGHOLD)) != (MSGCRASH | MSGHOLD)) return;
  header->attr &= ~(MSGCRASH | MSGHOLD);
  *control += "\x01" "FLAGS DIR";
}

void ApplyZonegate(XMSG* header, std::string* control, const std::function<bool()>& confirm) {
  if (settings.zonegate == 0) return;
  if (header->attr & (MSGCRASH | MSGHOLD | MSGFRQ | MSGFILE)) return;
  if (header->orig.zone == header->dest.zone) return;
  if (settings.zonegate == 2 && confirm && !confirm()) return;
  RemoveFromCtrl(control->data(), "INTL");
  control->resize(strlen(control->c_str()));
  std::string intl = IntlKludge(header->dest, header->orig);
  // The gate of the destination zone in the sender's zone: zone:zone/zone.
  header->dest.node = header->dest.zone;
  header->dest.zone = header->orig.zone;
  header->dest.net = header->orig.zone;
  *control += intl;
}

void AddRoutingKludges(XMSG* header, std::string* control) {
  // Tossers take zones and points from these kludges alone, never from the
  // header words; without INTL a message is routed in the tosser's own zone.
  if (!HasKludge(*control, "INTL")) *control += IntlKludge(header->dest, header->orig);
  if (header->orig.point && !HasKludge(*control, "FMPT")) *control += Format("\x01" "FMPT %u", header->orig.point);
  if (header->dest.point && !HasKludge(*control, "TOPT")) *control += Format("\x01TOPT %u", header->dest.point);
}
