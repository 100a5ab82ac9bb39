// Message composition: header entry and address parsing, per-area greetings
// and origins. (Composing itself comes later.)
//
//   show_hint.cpp      ShowHint
//   pick_lists.cpp     PickName, PickAka, currentNameIndex, currentAkaIndex
//   area_texts.cpp     AreaTexts and the per-area files
#pragma once

#include "msgapi/msgapi.h"
#include "model/model.h"

// The name and address that new messages are written with.
extern int currentNameIndex;
extern int currentAkaIndex;

int PickName();
int PickAka();
void ShowHint(const char* text);

struct AreaTextsRecord {
  std::string hello;        // each at most 99 characters
  std::string repHello;
  std::string followHello;
  std::string signoff;
  std::string origin;
  std::string savedSearch[10];  // at most 25 characters each
  uint8_t savedAllAreas = 0;
  uint8_t savedAllMessages = 0;
};
extern AreaTextsRecord AreaTexts;

void LoadAreaSettings(Area* area);
void EditAreaGreetings(Area* area);

struct SearchLine {
  std::string text;
  bool from = false, to = false, subject = false, body = false;
};
void SaveSearchSettings(Area* area, bool allAreas, bool allMessages, const SearchLine* lines,
                        int count);

// File names of the per-area files.
std::string AreaSettingsFile(const Area* area);
std::string AreaOriginFile(const Area* area);
