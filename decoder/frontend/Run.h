#pragma once

// One run of drovix: command line to image files. Returns the exit status.
int runDrovix(int argc, const char* const* argv);
