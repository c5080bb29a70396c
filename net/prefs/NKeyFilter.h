#pragma once
// A key-down filter that hands every '_KYD' message of a window to a
// function of that window (the Escape, Delete and masking filters).

#include "AppDefs.h"
#include "YMessageFilter.h"

#include <functional>

class NKeyFilter : public YMessageFilter {
public:
    using Hook = std::function<filter_result(YMessage* message)>;
    explicit NKeyFilter(Hook hook) : YMessageFilter(Y_KEY_DOWN), fHook(std::move(hook)) {}
    filter_result Filter(YMessage* message, YHandler**) override { return fHook(message); }

private:
    Hook fHook;
};

// The key's first byte, or -1 when the message has none.
int KeyByte(YMessage* message);
