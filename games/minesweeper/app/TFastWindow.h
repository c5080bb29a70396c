#pragma once
// "Fast Times": asks a new record holder for a name. Modal; its OK button
// copies the typed name into the caller's buffer and closes the window.
//
// The game window's thread waits for it. The done flag belongs to that
// waiting thread and is handed to the window with the buffer, so the waiter
// never touches the window once it may have closed.

#include "Window.h"

#include <atomic>

class YTextControl;
class TFastView;

class TFastWindow : public YWindow {
public:
    TFastWindow(YRect frame, const char* title, int16 level, char name[256], std::atomic<bool>* done);
    ~TFastWindow() override;

    void MessageReceived(YMessage* message) override;

    // The window's views: the words with the name field and OK inside.
    static TFastView* MakeContents(YRect bounds, int16 level, const char* name);

    // The record check's question: shows the window centred on the game
    // window of the calling thread and waits until the name is given.
    static void AskForName(int level, char name[256]);

private:
    char* fName;
    YTextControl* fText;
    std::atomic<bool>* fDone;
    TFastView* fView;
};
