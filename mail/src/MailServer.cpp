// Postwick's application object.

#include "MailServer.h"

#include "QwertyView.h"
#include "RegistrarDefs.h"
#include "TStatusWindow.h"

#include "TPasswordWindow.h"

#include "PopSession.h"
#include "SmtpSession.h"

#include "Beep.h"
#include "FsIndex.h"
#include "MimeType.h"
#include "Screen.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YMessage.h"
#include "ground/TypeCodes.h"
#include "post/MailDefs.h"
#include "post/MailSettings.h"
#include "sockit/NetSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool read_key(const char* key, char* buffer, int size)
{
    return _netconfig_find(Y_MAIL_SECTION, key, buffer, size) != nullptr;
}

void write_number(const char* key, int32 value)
{
    // Room for the longest int32, "-2147483648", which takes 12 bytes with its NUL.
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    _netconfig_set(Y_MAIL_SECTION, key, text);
}

void write_float(const char* key, float value)
{
    // %f writes large values out in full: the largest float has 39 digits before the point, so 16
    // bytes as above would not do.
    char text[64];
    snprintf(text, sizeof text, "%f", (double)value);
    _netconfig_set(Y_MAIL_SECTION, key, text);
}

struct AttributeRow {
    const char* publicName;
    const char* name;
    type_code type;
    bool editable;
    int32 width;
    int32 alignment;
};

// The columns describe attributes that the POP session writes on each stored message, so names and
// types here must agree with the ones written there. Status and Priority are the two a user may
// edit.
const AttributeRow kAttributeRows[] = {
    {"Name", "MAIL:name", Y_STRING_TYPE, false, 200, 0},
    {"Subject", "MAIL:subject", Y_STRING_TYPE, false, 200, 0},
    {"To", "MAIL:to", Y_STRING_TYPE, false, 200, 0},
    {"From", "MAIL:from", Y_STRING_TYPE, false, 200, 0},
    {"Reply To", "MAIL:reply", Y_STRING_TYPE, false, 200, 0},
    {"Status", "MAIL:status", Y_STRING_TYPE, true, 50, 1},
    {"Priority", "MAIL:priority", Y_STRING_TYPE, true, 40, 0},
    {"When", "MAIL:when", Y_TIME_TYPE, false, 150, 0},
};

// Runs at every start. The results of the index calls are ignored, so an index that cannot be
// created does not stop the rest.
void install_indices_and_type()
{
    YVolume boot;
    if (YVolumeRoster().GetBootVolume(&boot) == Y_OK) {
        for (const char* name : {"MAIL:name", "MAIL:status", "MAIL:priority", "MAIL:to", "MAIL:from", "MAIL:subject",
                 "MAIL:reply"})
            fs_create_index(boot.Device(), name, Y_STRING_TYPE, 0);
        fs_create_index(boot.Device(), "MAIL:when", Y_TIME_TYPE, 0);
        fs_create_index(boot.Device(), "MAIL:flags", Y_INT32_TYPE, 0);
    }
    YMimeType type(Y_MAIL_TYPE);
    if (!type.IsInstalled())
        type.Install();
    YMessage info;
    const char* name = nullptr;
    // A type that already has attribute rows is left as it is, descriptions included; the table
    // below is written just once.
    if (type.GetAttrInfo(&info) == Y_OK && info.FindString("attr:public_name", &name) == Y_OK)
        return;
    type.SetShortDescription("E-mail");
    type.SetLongDescription("E-mail");
    YMessage rows;
    // The rows are parallel lists under shared names, tied together by position. Each pass must
    // add one value to every list, or later rows would pair with the wrong values.
    for (const AttributeRow& row : kAttributeRows) {
        rows.AddString("attr:public_name", row.publicName);
        rows.AddString("attr:name", row.name);
        rows.AddInt32("attr:type", (int32)row.type);
        rows.AddBool("attr:viewable", true);
        rows.AddBool("attr:editable", row.editable);
        rows.AddInt32("attr:width", row.width);
        rows.AddInt32("attr:alignment", row.alignment);
        rows.AddBool("attr:extra", false);
    }
    type.SetAttrInfo(&rows);
}

// A request's string field, cut at the field's size.
bool take_string(YMessage* message, const char* name, char* field, size_t size)
{
    const char* value = nullptr;
    // A missing field leaves the member untouched, so a request may carry just the settings it
    // wants to change.
    if (message->FindString(name, &value) != Y_OK)
        return false;
    copy_mail_field(field, size, value);
    return true;
}

}   // namespace

YMServer::YMServer()
    : YApplication(Y_MAIL_DAEMON_SIGNATURE), fClock([] { return time(nullptr); })
{
    install_indices_and_type();
}

YMServer::~YMServer()
{
    // The window shows the model: it quits, and is gone, before the model.
    if (fWindow.IsValid() && fWindow.LockTarget()) {
        YLooper* window = nullptr;
        fWindow.Target(&window);
        if (window != nullptr) {
            // The thread's id is read before Quit, since the window must not be used after it.
            thread_id thread = window->Thread();
            window->Quit();
            status_t ignored;
            // The members, the model among them, are destroyed after this body. Waiting here makes
            // sure the window's thread has ended before the model it shows is freed.
            wait_for_thread(thread, &ignored);
        }
    }
}

void YMServer::Log::Append(const char* prefix, int32 colour, const char* text, int32 length, bool endLine)
{
    // Looked up for each line, so the log moves from standard output to the window as soon as
    // ReadyToRun has made the model.
    if (StatusModel* window = fServer.StatusWindow())
        window->AppendLog(prefix, colour, text, length, endLine);
    else
        fStandard.Append(prefix, colour, text, length, endLine);
}

// Handles arguments that begin with "-E"; others are ignored. Such a start goes on only when the
// enabled key is there and holds a number other than 0; otherwise the application quits, and
// fQuitting keeps ReadyToRun from building the window and sending the indicator.
void YMServer::ArgvReceived(int32 argc, char** argv)
{
    for (int32 i = 1; i < argc; i++) {
        if (strncmp(argv[i], "-E", 2) != 0)
            continue;
        char value[256];
        if (!read_key(Y_MAIL_KEY_ENABLED, value, sizeof value) || strtol(value, nullptr, 10) == 0) {
            fQuitting = true;
            Quit();
            return;
        }
    }
}

void YMServer::ReadyToRun()
{
    if (fQuitting)
        return;
    // The rate is in microseconds, so Pulse looks at the schedule once a second.
    SetPulseRate(1000000);
    mail_notification notification;
    get_mail_notification(&notification);
    fAlert = notification.alert;
    char value[256];
    YScreen screen;
    bool haveScreen = screen.IsValid();
    YRect frame = haveScreen ? screen.Frame() : YRect();
    if (read_key(Y_MAIL_KEY_WIN_X, value, sizeof value)) {
        fWindowLeft = strtof(value, nullptr);
        // Brings a position stored on a larger screen back into view: a left of 3000 on a screen
        // whose right edge is 1919 becomes 1690. Without a screen the stored value stands, and
        // without the key the member's default does.
        if (haveScreen && fWindowLeft > frame.right)
            fWindowLeft = frame.right - 229;
        if (haveScreen && fWindowLeft < frame.left)
            fWindowLeft = frame.left + 5;
    }
    if (read_key(Y_MAIL_KEY_WIN_Y, value, sizeof value)) {
        fWindowTop = strtof(value, nullptr);
        if (haveScreen && fWindowTop > frame.bottom)
            fWindowTop = frame.bottom - 98;
        if (haveScreen && fWindowTop < frame.top)
            fWindowTop = frame.top + 5;
    }
    if (read_key(Y_MAIL_KEY_LOG, value, sizeof value))
        fLogShown = (int32)strtol(value, nullptr, 10);
    fStatusWindow = std::make_unique<StatusModel>(fWindowLeft, fWindowTop, fLogShown != 0);
    if (fAlert)
        fStatusWindow->Show();
    // Without a display the model stands alone.
    if (haveScreen)
        fWindow = YMessenger(new TStatusWindow(fStatusWindow.get()));
    SetStatus(8);

    mail_pop_account account;
    get_pop_account(&account);
    // Each copy takes the full size of the member, so the account's fields must be at least as
    // large as the members here.
    memcpy(fPopUser, account.pop_name, sizeof fPopUser);
    memcpy(fPopPassword, account.pop_password, sizeof fPopPassword);
    memcpy(fPopHost, account.pop_host, sizeof fPopHost);
    // Filled by position: the order must match the members of MailSchedule, which are days,
    // interval, start and end.
    fSchedule = {account.days, account.interval, account.begin_time, account.end_time};
    get_smtp_host(fSmtpHost);
    fBeep = notification.beep;

    // The first check is due at once, even outside the daily window or on a weekend, so the first
    // pulse makes it. The schedule decides from the second one on.
    fNextCheck = fSchedule.days != 0 ? (int32)fClock() : -1;
    fStatusWindow->SetNextCheck(fNextCheck);
    SetStatus(8);
    // The indicator goes to the task bar, which runs it from our library.
    QwertyView indicator;
    YMessage archive;
    if (indicator.Archive(&archive) == Y_OK) {
        archive.what = 'ARCV';
        YMessenger(TASK_BAR_MIME_SIG).SendMessage(&archive);
    }
}

// Either a check is due, and mail is sent and then fetched, or the pulse just watches for a new
// day. The sessions run inside this call, so it can last much longer than a second.
void YMServer::Pulse()
{
    time_t now = fClock();
    if (fSchedule.days != 0) {
        if (fNextCheck <= now) {
            status_t sent = SendMail();
            status_t checked = CheckMail(nullptr);
            // A check that ended within the second it was due would be
            // due again at once: the next one comes after it.
            fNextCheck = NextCheckTime(sent == Y_OK && checked == Y_OK, now + 1);
        } else {
            time_t last = fLastPulse;
            struct tm a, b;
            localtime_r(&now, &a);
            localtime_r(&last, &b);
            // On a new local day the next time is worked out afresh and shown again, even though
            // no check has been made.
            if (a.tm_yday != b.tm_yday)
                fNextCheck = NextCheckTime(true);
        }
    }
    fLastPulse = (int32)now;
    if (fStatusWindow)
        fStatusWindow->UpdateUnreadCount();
}

// Works out the time but does not store it; callers assign it to fNextCheck. Showing it also sets
// state 8, which would replace an error on display, so callers that ran a session pass true only
// when it succeeded.
int32 YMServer::NextCheckTime(bool show, time_t earliest)
{
    // The later of the two counts. After a check that was due at 1000 and ended within that
    // second, earliest is 1001, and the schedule cannot return 1000 again.
    int32 result = next_check_time(fSchedule, std::max(fClock(), earliest));
    if (show && fStatusWindow) {
        fStatusWindow->SetNextCheck(result);
        SetStatus(8);
    }
    return result;
}

void YMServer::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMailCheckNow:
        // The argument is evaluated first, so the session has ended before the next time is worked
        // out from the clock.
        fNextCheck = NextCheckTime(CheckMail(nullptr) == Y_OK);
        break;
    case kMailCheckSync:
        // Passing the message makes CheckMail send the reply itself, with the result and the
        // count.
        fNextCheck = NextCheckTime(CheckMail(message) == Y_OK);
        break;
    case kMailSendNow: {
        // "Check Now" checks, then sends: a send that found nothing to send
        // leaves the window as the check left it, an error included.
        bool queued = false;
        status_t sent = SendMail(&queued);
        fNextCheck = NextCheckTime(sent == Y_OK && queued);
        break;
    }
    case kMailAccountRequest:
        HandleAccountRequest(message);
        break;
    case kMailSmtpRequest:
        HandleSmtpRequest(message);
        break;
    case kMailNotifyRequest:
        HandleNotifyRequest(message);
        break;
    default:
        YApplication::MessageReceived(message);
    }
}

// The settings handlers call this last, so a sender that waits for the reply finds the new values
// in force.
void YMServer::Answer(YMessage* request)
{
    YMessage reply(kMailResultReply);
    reply.AddInt32(Y_MAIL_FIELD_RESULT, 0);
    request->SendReply(&reply, (YHandler*)nullptr, Y_INFINITE_TIMEOUT);
}

static bool wants_save(YMessage* message)
{
    // Saving is the default: this relies on FindBool leaving the variable alone when the field is
    // absent.
    bool save = true;
    message->FindBool(Y_MAIL_FIELD_SAVE, &save);
    return save;
}

// The members change whether or not the request asks for saving; saving adds the write to the
// settings, so an unsaved change lasts until the application ends.
void YMServer::HandleNotifyRequest(YMessage* message)
{
    bool save = wants_save(message);
    if (save)
        _netconfig_set(Y_MAIL_SECTION, nullptr, nullptr);
    bool value;
    if (message->FindBool(Y_MAIL_FIELD_ALERT, &value) == Y_OK) {
        fAlert = value;
        if (save)
            write_number(Y_MAIL_KEY_ALERT, value ? 1 : 0);
    }
    if (message->FindBool(Y_MAIL_FIELD_BEEP, &value) == Y_OK) {
        fBeep = value;
        if (save)
            write_number(Y_MAIL_KEY_BEEP, value ? 1 : 0);
    }
    // Runs even when the request had no alert field, bringing the window in line with fAlert. The
    // IsHidden tests keep Show and Hide from being called twice in a row.
    if (fStatusWindow) {
        if (fAlert && fStatusWindow->IsHidden())
            fStatusWindow->Show();
        else if (!fAlert && !fStatusWindow->IsHidden())
            fStatusWindow->Hide();
    }
    Answer(message);
}

void YMServer::HandleAccountRequest(YMessage* message)
{
    bool save = wants_save(message);
    if (save)
        _netconfig_set(Y_MAIL_SECTION, nullptr, nullptr);
    // take_string must stay to the left of the && here and below: with save first, an unsaved
    // request would no longer change the member.
    if (take_string(message, Y_MAIL_FIELD_USER, fPopUser, sizeof fPopUser) && save)
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_USER, fPopUser);
    if (take_string(message, Y_MAIL_FIELD_PASSWORD, fPopPassword, sizeof fPopPassword) && save) {
        char stored[2 * sizeof fPopPassword];
        // The member keeps the password as sent, because CheckMail passes it to the POP session;
        // the settings get the scrambled form.
        scramble_mail_password(fPopPassword, stored, sizeof stored);
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_PASSWORD, stored);
    }
    if (take_string(message, Y_MAIL_FIELD_POP_HOST, fPopHost, sizeof fPopHost) && save)
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_POP_HOST, fPopHost);
    if (take_string(message, Y_MAIL_FIELD_REAL_NAME, fFullName, sizeof fFullName) && save)
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_REAL_NAME, fFullName);
    if (take_string(message, Y_MAIL_FIELD_REPLY_TO, fReplyTo, sizeof fReplyTo) && save)
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_REPLY_TO, fReplyTo);
    struct {
        const char* field;
        const char* key;
        int32* value;
    } numbers[] = {
        {Y_MAIL_FIELD_DAYS, Y_MAIL_KEY_DAYS, &fSchedule.days},
        {Y_MAIL_FIELD_INTERVAL, Y_MAIL_KEY_INTERVAL, &fSchedule.interval},
        {Y_MAIL_FIELD_START, Y_MAIL_KEY_START, &fSchedule.start},
        {Y_MAIL_FIELD_END, Y_MAIL_KEY_END, &fSchedule.end},
    };
    for (auto& n : numbers) {
        // FindInt32 writes straight into fSchedule through the pointer, so the new number takes
        // effect even when it is not saved.
        if (message->FindInt32(n.field, n.value) == Y_OK && save)
            write_number(n.key, *n.value);
    }
    // Replaces the pending time, so a new schedule applies at once instead of after the next check
    // under the old one. With days at 0 it becomes -1.
    fNextCheck = NextCheckTime(true);
    Answer(message);
}

void YMServer::HandleSmtpRequest(YMessage* message)
{
    if (take_string(message, Y_MAIL_FIELD_SMTP_HOST, fSmtpHost, sizeof fSmtpHost) && wants_save(message))
        _netconfig_set(Y_MAIL_SECTION, Y_MAIL_KEY_SMTP_HOST, fSmtpHost);
    Answer(message);
}

bool YMServer::QuitRequested()
{
    YMessage* current = CurrentMessage();
    // A quit message from within this application is refused. One from another application, or a
    // call with no current message, goes on to store the window's state.
    if (current && !current->IsSourceRemote())
        return false;
    if (fStatusWindow) {
        float left, top, right, bottom;
        fStatusWindow->GetFrame(&left, &top, &right, &bottom);
        bool sectionMade = false;
        // Opens the section before the first value written, and just once; when nothing changed,
        // the settings are not touched at all.
        auto section = [&] {
            if (!sectionMade)
                _netconfig_set(Y_MAIL_SECTION, nullptr, nullptr);
            sectionMade = true;
        };
        int32 logBox = fStatusWindow->LogBox() ? 1 : 0;
        if (logBox != fLogShown) {
            // Updated before the top is worked out below, which depends on whether the log is
            // shown.
            fLogShown = logBox;
            section();
            write_number(Y_MAIL_KEY_LOG, fLogShown);
        }
        if (left != fWindowLeft) {
            section();
            write_float(Y_MAIL_KEY_WIN_X, left);
        }
        // The top is derived from the bottom edge and the log's height: a bottom of 219 gives 25
        // with the log open and 126 with it closed.
        float windowTop = bottom - 93 - (fLogShown == 1 ? 101 : 0);
        if (windowTop != fWindowTop) {
            section();
            write_float(Y_MAIL_KEY_WIN_Y, windowTop);
        }
    }
    return true;
}

// With a request, the caller gets the outcome in a reply, failures included, and there is no beep
// or final status here. Without one, the user is told by beep and window instead.
status_t YMServer::CheckMail(YMessage* request)
{
    PopSession session(fLog, *this);
    int32 count = 0;
    // The password is passed as a writable buffer: when it is empty, the session asks for one and
    // stores it here once the server accepts it, so later checks do not ask again. Cancelling the
    // first prompt returns Y_OK with a count of 0.
    status_t result = session.CheckMail(fPopUser, fPopPassword, fPopHost, &count);
    if (request) {
        YMessage reply(kMailResultReply);
        reply.AddInt32(Y_MAIL_FIELD_RESULT, result);
        reply.AddInt32(Y_MAIL_FIELD_COUNT, count);
        request->SendReply(&reply, (YHandler*)nullptr, Y_INFINITE_TIMEOUT);
        return result;
    }
    if (result == Y_OK) {
        // No new mail makes no sound, but the count of 0 is still shown.
        if (count > 0)
            Beep();
        ShowFetchedCount(count);
    } else {
        Beep();
        SetStatus(result == kMailUnknownHost ? 4 : 7);
    }
    return result;
}

status_t YMServer::SendMail(bool* queued)
{
    SmtpSession session(fLog, *this);
    status_t result = session.SendMail(fSmtpHost);
    // Set whatever the result, so the caller can tell an empty queue from a send that did
    // something.
    if (queued)
        *queued = session.FoundQueued();
    // No host at all is no failure to show.
    if (result != Y_OK && fSmtpHost[0] != '\0') {
        Beep();
        SetStatus(result == kMailSendFailed ? 6 : 5);
    }
    return result;
}

bool YMServer::AskPassword(int32 mode, char* buffer)
{
    // The buffer must hold 32 bytes, the size of the session's own buffer and of fPopPassword.
    return ask_pop_password(mode, buffer, 32);
}

void YMServer::SetStatus(int32 state)
{
    // The model is missing until ReadyToRun has made it, and for the whole run when the
    // application quits at its start.
    if (!fAlert || !fStatusWindow)
        return;
    if (fStatusWindow->IsHidden())
        fStatusWindow->Show();
    fStatusWindow->SetState(state);
}

void YMServer::SetViewState(int32 state)
{
    if (fStatusWindow)
        fStatusWindow->SetState(state);
}

// The POP session counts index from 1 up to count, once for each message before its reply is read.
void YMServer::SetProgress(int32 count, int32 index)
{
    if (fStatusWindow)
        fStatusWindow->SetProgress(count, index);
}

// The POP session passes bytes received over the size announced, so the value can go past 1 when a
// message is larger than announced.
void YMServer::SetFraction(float fraction)
{
    if (fStatusWindow)
        fStatusWindow->SetBarFraction(fraction);
}

// Follows the same rule as SetStatus: with alerts off, the count is dropped and a hidden window
// stays hidden.
void YMServer::ShowFetchedCount(int32 count)
{
    if (!fAlert || !fStatusWindow)
        return;
    if (fStatusWindow->IsHidden())
        fStatusWindow->Show();
    fStatusWindow->SetFetchedCount(count);
}

void YMServer::Beep()
{
    // Without an audio server the beep fails and nothing else changes.
    if (fBeep)
        beep();
}
