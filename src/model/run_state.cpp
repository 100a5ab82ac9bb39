// The state of the run that outlives single screens.
#include "model/model.h"

int currentNameIndex = 0;
int currentAkaIndex = 0;
bool startInListMode = true;
VisitRequest visitRequest;
bool showIgnored = false;
bool kludgesToggled = false;
std::string acceptedWriteName;

bool KludgesShown() { return ((settings.flags & SHOWKLUDGES) != 0) != kludgesToggled; }
