/*
 * Formats assertions and warnings into a fixed buffer and hands them to one installable hook, held
 * in an atomic.
 */
#include "base/Debug.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<DebugHook> sHook{nullptr};
}

DebugHook SetDebugHook(DebugHook hook)
{
    return sHook.exchange(hook);
}

void DebugAlert(const char* message)
{
    if (DebugHook hook = sHook.load())
        hook(message);
}

void DebugWarning(const char* format, ...)
{
    // Loaded once, so the tested pointer is the one called even if the hook changes meanwhile.
    DebugHook hook = sHook.load();
    if (!hook)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    hook(buffer);
}

void LBAssert(bool value, const char* expression, const char* unit, int line)
{
    if (value)
        return;
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), "ASSERT FAILED: %s false in '%s' line %d", expression, unit, line);
    DebugAlert(buffer);
}
