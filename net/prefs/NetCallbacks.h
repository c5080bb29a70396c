#pragma once
// What the Network preferences' small windows report to the main window,
// each exactly once, from their own window threads.

class PasswordCallback {
public:
    // The password typed, or null when the dialog was cancelled.
    virtual void Done(const char* password) = 0;
    virtual ~PasswordCallback() = default;
};

class ListModalCallback {
public:
    // The chosen index, -1 when cancelled.
    virtual void Done(int index) = 0;
    virtual ~ListModalCallback() = default;
};
