/*
 * Holds the one shared set of hooks, null until set.
 */
#include "IDEWindowHooks.h"

namespace {

IDEWindowHooks sHooks;

}  // namespace

void SetIDEWindowHooks(const IDEWindowHooks& hooks)
{
    sHooks = hooks;
}

const IDEWindowHooks& TheIDEWindowHooks()
{
    return sHooks;
}
