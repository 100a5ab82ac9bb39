// The one-line field editor.
#include <cstring>
#include <optional>
#include <string>

#include "screen/screen.h"

const char* const ALLOW_ADDRESS = "0123456789:/.-";
const char* const ALLOW_NUMBER = "0123456789";
const char* const ALLOW_FILENAME =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    ":\\._|=+-)(&^%$#@![]{}<>~`/";  // and "/", the separator of Linux paths

namespace {

constexpr int kFieldAttr = 0x70;
constexpr uint8_t kFieldFill = 0xB0;

void PaintField(int row, int col, int attr, const std::string& text, int maxLen, uint8_t fill) {
  for (int i = 0; i < maxLen; i++) {
    if (i < (int)text.size())
      PutChar(row, col + i, attr, (uint8_t)text[i]);
    else
      PutCell(row, col + i, attr, fill);
  }
}

// The range check must come first: strchr would find the closing zero of the list for key 0, and
// codes from 256 up don't fit one character. A null or empty list sets no limit beyond the lower
// bound of 31.
bool Accepts(int key, const char* allowed) {
  if (key <= 0 || key >= 256) return false;
  if (allowed && *allowed) return strchr(allowed, key) != nullptr;
  return key >= 31;
}

bool IsBlank(char c) { return c == ' '; }

}  // namespace

namespace {

// Prompts take Enter and ESC alone as their ends; fields hand the other exit
// keys to their caller.
EditResult EditText(int row, int col, char* text, int maxLen, const char* allowed, int helpPage, bool prompt) {
  if (!text) return EDIT_ESC;
  if (maxLen < 0) maxLen = 0;
  // The buffer behind text needs maxLen + 1 bytes, since the result is copied back with its
  // closing zero. A text that is already longer is left as it is.
  if (strlen(text) > (size_t)maxLen) {
    Notice("String too long to edit!");
    return EDIT_DONE;
  }
  // Editing works on a copy; text changes only when a key ends the field with EDIT_DONE, so the
  // other ways out keep the old contents.
  std::string work = text;
  // The cursor's index in work, from 0 to work.size(); at the size it stands just past the last
  // character.
  int n = (int)work.size();
  bool insert = true;
  SetCursorShape(1);

  // A field inside the box on top moves with it when a resize centres the
  // box again.
  Window* host = TopWindow();
  if (host && (row < host->top || row > host->bottom || col < host->left || col > host->right)) host = nullptr;
  int hostTop = host ? host->top : 0, hostLeft = host ? host->left : 0;

  // Moves the field by as much as its box has moved, then remembers the new corner so that a
  // second call adds nothing. A box going from left 10 to 14 takes a field at column 12 to 16.
  auto followHost = [&] {
    if (host && (host->top != hostTop || host->left != hostLeft)) {
      row += host->top - hostTop;
      col += host->left - hostLeft;
      hostTop = host->top;
      hostLeft = host->left;
    }
  };
  auto paint = [&] {
    followHost();
    PaintField(row, col, kFieldAttr, work, maxLen, kFieldFill);
    SetCursorPos(row, col + n);
  };
  // After a resize the field comes back with what was typed, on top of the
  // screen and the box it belongs to.
  PaintLayer layer(paint);

  std::optional<EditResult> result;  // none while editing goes on
  while (!result) {
    paint();
    int key = GetKey();
    // A resize may have moved the box while GetKey waited. The PaintField after the loop uses row
    // and col directly, so they must be right before a key can end the editing.
    followHost();
    int len = (int)work.size();
    if (key == K_LEAVE) key = K_ESC;
    const KeyRow<FieldAction>* row = FindKey(FieldKeys(), key);
    if (!row) {
      // At the end of a full field both modes refuse the key. Inside a full field only overwriting
      // works: with maxLen 3 and "abc", x typed at index 1 gives "axc", while insert mode drops
      // it.
      if (!Accepts(key, allowed) || n >= maxLen) continue;
      if (!insert) {
        if (n < len) work[(size_t)n] = (char)key;
        else work += (char)key;
        n++;
      } else if (len < maxLen) {
        work.insert((size_t)n, 1, (char)key);
        n++;
      }
      continue;
    }
    if (row->action.result == EDIT_F1 && helpPage >= 0) {
      ShowHelp(helpPage);
      continue;
    }
    if (prompt && (row->flags & FIELD_EXIT)) continue;
    switch (row->action.edit) {
      case FieldEdit::Ends:
        // Fits the buffer, because no edit lets work grow beyond maxLen.
        if (row->action.result == EDIT_DONE) memcpy(text, work.c_str(), work.size() + 1);
        result = row->action.result;
        break;
      case FieldEdit::DeleteBefore:
        if (n > 0) work.erase((size_t)--n, 1);
        break;
      case FieldEdit::DeleteUnder:
        if (n < len) work.erase((size_t)n, 1);
        break;
      case FieldEdit::Left:
        if (n > 0) n--;
        break;
      case FieldEdit::Right:
        if (n < len) n++;
        break;
      case FieldEdit::Home: n = 0; break;
      case FieldEdit::End: n = len; break;
      case FieldEdit::WordLeft:
        // The search starts two to the left, so a cursor at the start of a word passes the blank
        // before it. In "ab cd" index 5 goes to 3, and 3 goes to 0.
        if (n >= 2) {
          int i = n - 2;
          while (i >= 0 && !IsBlank(work[(size_t)i])) i--;
          n = i + 1;  // 0 when no blank was found
        }
        break;
      case FieldEdit::WordRight:
        // Stops just after the next blank, from 0 to 3 in "ab cd"; with no blank ahead the cursor
        // stays.
        for (int i = n; i < len; i++) {
          if (IsBlank(work[(size_t)i])) {
            n = i + 1;
            break;
          }
        }
        break;
      case FieldEdit::DeleteToEnd: work.erase((size_t)n); break;
      case FieldEdit::Clear:
        work.clear();
        n = 0;
        break;
      case FieldEdit::Insert:
        insert = !insert;
        SetCursorShape(insert ? 1 : 2);
        break;
    }
  }
  // Painted from text, not work, so a cancelled edit shows the old contents again.
  PaintField(row, col, 7, text, maxLen, ' ');
  SetCursorShape(0);
  return *result;
}

}  // namespace

EditResult EditLine(int row, int col, char* text, int maxLen, const char* allowed, int helpPage) {
  return EditText(row, col, text, maxLen, allowed, helpPage, false);
}

EditResult PromptLine(int row, int col, char* text, int maxLen, const char* allowed, int helpPage) {
  return EditText(row, col, text, maxLen, allowed, helpPage, true);
}
