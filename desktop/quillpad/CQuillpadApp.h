#pragma once
// CQuillpadApp: Quillpad, the styled text editor: a window per document,
// and the end of the program when the last one closes.

#include "Entry.h"
#include "YApplication.h"

inline constexpr const char* kQuillpadSignature = "application/x-vnd.Yeb-QLPD";
inline constexpr uint32 kWindowAdded = 'WAdd';
inline constexpr uint32 kWindowRemoved = 'WRmv';

class CQuillpadApp : public YApplication {
public:
    CQuillpadApp();

    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;
    void MessageReceived(YMessage* message) override;

    // Opens a document, or brings forward the window that shows it.
    void OpenDocument(const entry_ref* ref);
};
