#include "core/Main.h"

int main() { return skyvane::RunStation(); }
