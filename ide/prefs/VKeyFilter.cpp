/*
 * Turns key strokes into command messages by rewriting a key-down message before it is delivered.
 * The subclasses let certain Command strokes through untouched and hand the rest to FilterKey. A
 * prefix key is swallowed and remembered in fPrefixState with its time, and then becomes part of
 * the lookup of a following stroke.
 */
#include "VKeyFilter.h"

#include "VKeyBindingManager.h"

#include "AppDefs.h"
#include "YMessage.h"

VKeyFilter::VKeyFilter(YWindow* window, int32 context)
    : YMessageFilter(Y_PROGRAMMED_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN), fPrefixTime(0),
      fWindow(window), fContext(context), fPrefixState(0)
{
}

VKeyFilter::~VKeyFilter() = default;

filter_result VKeyFilter::Filter(YMessage* message, YHandler**)
{
    return FilterKey(message);
}

filter_result VKeyFilter::FilterKey(YMessage* message)
{
    VKeyBindingManager* manager = VKeyBindingManager::Current();
    if (manager == nullptr || message->what != Y_KEY_DOWN)
        return Y_DISPATCH_MESSAGE;
    int64 when = 0;
    message->FindInt64("when", &when);
    // With a timeout of 2000000, a prefix pressed at 5000000 still counts at 7000000 but not at
    // 7000001.
    if (fPrefixState != 0 && when - fPrefixTime > manager->PrefixTimeout())
        fPrefixState = 0;
    if (fPrefixState == 1) {
        fPrefixState = 0;
        return Y_DISPATCH_MESSAGE;   // the quoted stroke is never looked up
    }
    KeyBinding stroke{};
    if (!VKeyBindingManager::KeyBindingFromMessage(*message, &stroke))
        return Y_DISPATCH_MESSAGE;
    stroke.prefix = fPrefixState;
    if (fPrefixState == 0 && manager->IsPrefixKey(&stroke)) {
        // IsPrefixKey has put the number of the matching prefix key into the stroke; 1 is the
        // quote key tested above.
        fPrefixState = stroke.prefix;
        fPrefixTime = when;
        return Y_SKIP_MESSAGE;
    }
    const int32 command = manager->FindCommand(fContext, stroke);
    if (command == 0)
        return Y_DISPATCH_MESSAGE;
    // The stroke is swallowed, so a disabled command's key is not typed as text instead.
    if (!CommandEnabled(command))
        return Y_SKIP_MESSAGE;
    message->what = uint32(command);
    return Y_DISPATCH_MESSAGE;
}

// Without a menu state callback, commands count as enabled.
bool VKeyFilter::CommandEnabled(int32 command)
{
    if (!fMenuState)
        return true;
    return fMenuState(command) != MenuState::Disabled;
}

VTextKeyFilter::VTextKeyFilter(YWindow* window, int32 context) : VKeyFilter(window, context) {}

filter_result VTextKeyFilter::Filter(YMessage* message, YHandler**)
{
    int32 modifiers = 0, rawChar = 0;
    message->FindInt32("modifiers", &modifiers);
    message->FindInt32("raw_char", &rawChar);
    if ((modifiers & kCommandKeyBit) != 0 && (rawChar == 'c' || rawChar == 'v' || rawChar == 'x'))
        return Y_DISPATCH_MESSAGE;
    return FilterKey(message);
}

VProjectKeyFilter::VProjectKeyFilter(YWindow* window, int32 context) : VKeyFilter(window, context) {}

filter_result VProjectKeyFilter::Filter(YMessage* message, YHandler**)
{
    int32 modifiers = 0, rawChar = 0;
    message->FindInt32("modifiers", &modifiers);
    message->FindInt32("raw_char", &rawChar);
    // Both ends are included: Command with 0x1F bypasses the lookup, with 0x20 it does not.
    if ((modifiers & kCommandKeyBit) != 0 && rawChar >= 0x1C && rawChar <= 0x1F)
        return Y_DISPATCH_MESSAGE;
    return FilterKey(message);
}
