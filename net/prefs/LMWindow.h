#pragma once
// LMWindow: the modal list chooser ("Add Interface..." offers the network
// add-ons through it). It reports the chosen index, or -1, once and quits.

#include "Window.h"

class ListModalCallback;
class StringList;
class YListView;

class LMWindow : public YWindow {
public:
    LMWindow(StringList* items, ListModalCallback* callback);
    void MessageReceived(YMessage* message) override;

private:
    void Report(int index);

    ListModalCallback* fCallback;
    YListView* fList = nullptr;
    bool fReported = false;
};

// Opens the chooser on the items (the caller keeps them).
void ShowListChooser(StringList* items, ListModalCallback* callback);
