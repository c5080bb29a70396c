#pragma once
// YClipboard: a named clipboard of the system. Its contents are a message
// (what 'clip') whose fields are the data in its formats, e.g. "text/plain"
// of type 'MIME'. The registrar keeps every clipboard for all teams; a team
// works on a copy:
//
//   if (clipboard->Lock()) {          // refreshes the copy when it is stale
//       clipboard->Clear();
//       clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, text, length);
//       clipboard->Commit();          // makes the copy the system's contents
//       clipboard->Unlock();
//   }
//
// When no registrar runs, the clipboards live in this team alone and behave
// the same between its threads; once a registrar runs, the same calls share
// the contents with every team. yeb_clipboard is the clipboard "system".
//
// Thread safety: Lock serialises the object's users; Data() and the calls
// that change the copy require the lock.

#include "YLocker.h"
#include "YMessenger.h"
#include "ground/Status.h"
#include "ground/Types.h"

#include <string>

class YMessage;

class YClipboard {
public:
    // A transient clipboard's contents need not outlive the registrar (kept
    // with the clipboard, not acted on).
    explicit YClipboard(const char* name, bool transient = false);
    ~YClipboard();
    YClipboard(const YClipboard&) = delete;
    YClipboard& operator=(const YClipboard&) = delete;

    const char* Name() const { return fName.c_str(); }

    // Takes the lock and brings the copy up to date with the system's
    // contents. False only when the clipboard is being deleted.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Empties the copy (requires the lock).
    status_t Clear();
    // Makes the copy the system's contents, all or nothing (requires the
    // lock). The counts then equal the new system count.
    status_t Commit();
    // Throws the copy's changes away and reads the system's contents again.
    status_t Revert();

    // The copy (requires the lock); nullptr when not locked.
    YMessage* Data() const;
    // The messenger of the team that committed the system's contents last.
    YMessenger DataSource() const;

    // The number of commits to the clipboard that the copy reflects, and
    // the system's number now (asked of the registrar).
    uint32 LocalCount() const;
    uint32 SystemCount() const;

private:
    status_t Connect() const;
    status_t Download(bool force);

    std::string fName;
    bool fTransient;
    mutable YLocker fLock;
    YMessage* fData;                  // guarded by fLock
    YMessenger fDataSource;           // guarded by fLock
    uint32 fCount = 0;                // guarded by fLock
    mutable YMessenger fClipHandler;  // the registrar's handler; invalid when none
};

// The clipboard "system", made when the library loads.
extern YClipboard* yeb_clipboard;

// The "text/plain" data the system clipboard holds now; empty when it holds
// none (or cannot be locked).
std::string clipboard_text();
