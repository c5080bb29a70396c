#pragma once
// QwertyView: the mail indicator that Postwick puts into the task bar. It
// shows whether any file has MAIL:status "New" (a live query tells it),
// opens the mailbox on a double click, and offers a menu to write a message,
// open the mailbox or the mail folder, or check mail now. The class lives in
// a library loaded by Postwick's signature, so the task bar runs it without
// Postwick's memory: everything goes through the kits, libpost and messages.

#include "ReportedText.h"
#include "View.h"

class YBitmap;
class YQuery;

class __attribute__((visibility("default"))) QwertyView : public YView, public YReportedText {
public:
    QwertyView();
    explicit QwertyView(YMessage* archive);
    ~QwertyView() override;

    static YArchivable* Instantiate(YMessage* archive);
    // The view's fields and "add_on" with Postwick's signature.
    status_t Archive(YMessage* into, bool deep = true) const override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    void InitView();
    void ShowContextMenu(YPoint where);
    // The home folder's mail/mailbox (or mail/) to the file manager; a beep
    // when it is not there.
    void OpenMailDirectory(bool mailbox);
    bool HasNewMail() const { return fHasNewMail; }
    // For the display controls: no text, the value "1" while new mail shows.
    std::string ReportedText() const override { return std::string(); }
    std::string ReportedValue() const override { return fHasNewMail ? "1" : "0"; }

private:
    bool AnyNewMail() const;

    bool fHasNewMail;
    YQuery* fQuery;
    YBitmap* fIcon;
};
