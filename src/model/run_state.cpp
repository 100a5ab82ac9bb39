// The state of the run that outlives single screens.
#include "model/model.h"

int currentNameIndex = 0;
int currentAkaIndex = 0;
bool startInListMode = true;
VisitRequest visitRequest;
bool showIgnored = false;
