#include "frontend/Run.h"

int main(int argc, char** argv) { return runDrovix(argc, argv); }
