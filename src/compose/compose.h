// Message composition: header entry and address parsing, per-area greetings
// and origins. (Composing itself comes later.)
//
//   pick_lists.cpp     PickName, PickAka
//   edit_greetings.cpp EditAreaGreetings
#pragma once

#include "msgapi/msgapi.h"
#include "model/model.h"

// Pick lists of the user's names and addresses: the chosen index, or -1.
int PickName();
int PickAka();

// The editing screen of the per-area texts (AreaTexts in the store), saved
// to the area's files unless left with ESC.
void EditAreaGreetings(Area* area);
