// Placeholder until the front end lands.
#include "frontend/Run.h"

int runDrovix(int, const char* const*) { return 0; }
