/*
 * Process entry point; the exit status is what RunStation returns.
 */
#include "app/Main.h"

int main() { return skyvane::RunStation(); }
