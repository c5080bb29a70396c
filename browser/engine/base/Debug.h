#pragma once
// The engine's assertions and warnings. An assertion never stops the program:
// the code after it runs as if the check had passed, so every caller still
// handles the failure itself. Nothing is printed unless a hook is installed
// (tests and debugging tools install one to see the messages).

#include <cstdarg>

typedef void (*DebugHook)(const char* message);

// Installs the hook that receives every assertion, warning and trace text;
// null (the default) keeps the engine silent. Returns the previous hook.
DebugHook SetDebugHook(DebugHook hook);

void DebugAlert(const char* message);
void DebugWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Traces go through the same silent hook as warnings.
#define DebugTrace DebugWarning

void LBAssert(bool value, const char* expression, const char* unit, int line);

// `LB_ASSERT(expr, "UNIT")`: the unit is the engine's source unit name.
#define LB_ASSERT(expr, unit) LBAssert(static_cast<bool>(expr), #expr, unit, __LINE__)
