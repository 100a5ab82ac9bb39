/*
 * Converts the fixed records of a JAM base between raw little-endian bytes and structs, and
 * computes the CRC that names are matched by. Each decoder has an encoder that mirrors its
 * offsets, so a change to one must be made in the other too. The functions do no file access and
 * check neither signatures nor buffer lengths: the caller supplies a buffer of the full record
 * size and tests the signature itself. Subfields are the one variable-length part and go through a
 * bounds-checked walk.
 */
#include "msgapi/jam_format.h"

#include <cstring>

void DecodeJamBase(const unsigned char* raw, JamBase* b) {
  b->date_created = GetLe32(raw + 4);
  b->mod_counter = GetLe32(raw + 8);
  b->active_msgs = GetLe32(raw + 12);
  b->password_crc = GetLe32(raw + 16);
  b->base_msg_num = GetLe32(raw + 20);
}

void EncodeJamBase(const JamBase& b, unsigned char* raw) {
  // Four bytes are copied so that the string's terminating zero becomes the signature's last byte.
  // Bytes from 24 on are left as the caller had them.
  memcpy(raw, "JAM", 4);
  PutLe32(raw + 4, b.date_created);
  PutLe32(raw + 8, b.mod_counter);
  PutLe32(raw + 12, b.active_msgs);
  PutLe32(raw + 16, b.password_crc);
  PutLe32(raw + 20, b.base_msg_num);
}

void DecodeJamHdr(const unsigned char* raw, JamHdr* h) {
  memcpy(h->signature, raw, 4);
  h->revision = GetLe16(raw + 4);
  h->reserved = GetLe16(raw + 6);
  // The order of this list is the disk layout: entry i lies at 8 + 4i, so attribute, entry 11, is
  // read from 52, and the 17 entries end at byte 76.
  dword* fields[] = {&h->subfield_len, &h->times_read,   &h->msgid_crc,    &h->reply_crc,
                     &h->reply_to,     &h->reply_1st,    &h->reply_next,   &h->date_written,
                     &h->date_received, &h->date_processed, &h->msg_num,   &h->attribute,
                     &h->attribute2,   &h->txt_offset,   &h->txt_len,      &h->password_crc,
                     &h->cost};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) *fields[i] = GetLe32(raw + 8 + 4 * i);
}

void EncodeJamHdr(const JamHdr& h, unsigned char* raw) {
  memcpy(raw, h.signature, 4);
  PutLe16(raw + 4, h.revision);
  PutLe16(raw + 6, h.reserved);
  const dword fields[] = {h.subfield_len, h.times_read,   h.msgid_crc,  h.reply_crc,  h.reply_to,
                          h.reply_1st,    h.reply_next,   h.date_written, h.date_received,
                          h.date_processed, h.msg_num,    h.attribute,  h.attribute2, h.txt_offset,
                          h.txt_len,      h.password_crc, h.cost};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) PutLe32(raw + 8 + 4 * i, fields[i]);
}

bool DecodeJamSubfields(const unsigned char* p, size_t n, std::vector<JamSubfield>* out) {
  out->clear();
  // On a false return, out still holds the subfields parsed before the bad one.
  return ForEachJamSubfield(p, n, [out](const JamSubfieldRef& r) { out->push_back({r.id, std::string(r.data, r.size)}); });
}

std::string EncodeJamSubfields(const std::vector<JamSubfield>& sf) {
  std::string out;
  for (const JamSubfield& s : sf) {
    unsigned char h[8];
    PutLe16(h, s.id);
    PutLe16(h + 2, 0);
    // The length excludes the 8-byte head and no padding follows: 3 data bytes take 11 in all.
    PutLe32(h + 4, (dword)s.data.size());
    out.append(reinterpret_cast<const char*>(h), 8);
    out += s.data;
  }
  return out;
}

void DecodeJamIdx(const unsigned char* raw, JamIdx* r) {
  r->user_crc = GetLe32(raw);
  r->hdr_offset = GetLe32(raw + 4);
}

void EncodeJamIdx(const JamIdx& r, unsigned char* raw) {
  PutLe32(raw, r.user_crc);
  PutLe32(raw + 4, r.hdr_offset);
}

void DecodeJamLastread(const unsigned char* raw, JamLastread* r) {
  r->user_crc = GetLe32(raw);
  r->user_id = GetLe32(raw + 4);
  r->last_read = GetLe32(raw + 8);
  r->high_read = GetLe32(raw + 12);
}

void EncodeJamLastread(const JamLastread& r, unsigned char* raw) {
  PutLe32(raw, r.user_crc);
  PutLe32(raw + 4, r.user_id);
  PutLe32(raw + 8, r.last_read);
  PutLe32(raw + 12, r.high_read);
}

namespace {

struct CrcTable {
  dword t[256];
  CrcTable() {
    for (dword i = 0; i < 256; ++i) {
      dword c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
  }
};

}  // namespace

dword JamCrc(const char* p, size_t n) {
  static const CrcTable table;
  dword crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)p[i];
    if (c >= 'A' && c <= 'Z') c = (unsigned char)(c + 32);
    crc = table.t[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  // Empty input gives 0xFFFFFFFF, the same value as kJamNone.
  return crc;
}

dword JamNameCrc(const char* name) { return JamCrc(name, strlen(name)); }
