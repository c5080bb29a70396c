/*
 * Builds the mail preferences' controls and keeps two copies of their values, fSaved as last
 * loaded and fEdited as on screen. Control messages arrive in MessageReceived, which stores menu
 * choices and the autolaunch box in fEdited at once and then ends in UpdateChanged. That pulls in
 * the text fields and the other two check boxes through ReadControls and compares the copies to
 * enable Save and Revert. ApplySettings hands fEdited on and, when saving, reloads fSaved. Code
 * that shows values must set fEdited first, because the half-day labels and the schedule's
 * enabling are taken from it.
 */
#include "TEmailView.h"

#include "EmailCommands.h"

#include "sockit/NetSettings.h"

#include "Alert.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YRoster.h"

#include <cstdio>
#include <cstring>

namespace {

const rgb_color kGrey = {216, 216, 216, 255};

// The layout (ours): four groups, two columns of fields, the buttons below.
const YRect kAccountBox(8, 4, 406, 92);
const YRect kScheduleBox(8, 96, 406, 158);
const YRect kUserBox(8, 162, 406, 200);
const YRect kNotificationBox(8, 204, 406, 242);
const YRect kUserNameFrame(18, 22, 204, 38);
const YRect kPasswordFrame(212, 22, 398, 38);
const YRect kPopHostFrame(18, 44, 204, 60);
const YRect kSmtpHostFrame(212, 44, 398, 60);
const YRect kDaysFrame(18, 114, 204, 132);
const YRect kEveryFrame(212, 114, 398, 132);
// The half-day fields are wide enough for "Midnight" and its pop-up mark.
const YRect kHourFrames[2] = {YRect(18, 136, 122, 154), YRect(212, 136, 316, 154)};
// Index 0 belongs to From and 1 to To. Each frame starts 2 to the right of its hour field: 124
// after 122, 318 after 316.
const YRect kHalfFrames[2] = {YRect(124, 136, 204, 154), YRect(318, 136, 398, 154)};
const YRect kRealNameFrame(18, 178, 204, 194);
const YRect kReplyToFrame(212, 178, 398, 194);
const YRect kAlertFrame(18, 220, 150, 236);
const YRect kBeepFrame(152, 220, 330, 236);
const YRect kAutolaunchFrame(18, 254, 180, 270);
const YRect kCheckNowFrame(186, 252, 256, 274);
const YRect kRevertFrame(264, 252, 330, 274);
const YRect kSaveFrame(338, 252, 404, 274);

// The position in this list is the value of account.days and also the offset from kNeverMessage,
// so the order must match the message codes.
const char* const kDays[] = {"Never", "Weekdays", "Everyday", "Continuously"};
// Seconds between checks, in step with kIntervalLabels and with the six codes from kMinuteMessage
// on. Reordering one list alone would store a different interval from the one chosen.
const int32 kIntervals[] = {60, 300, 600, 900, 1800, 3600};
const char* const kIntervalLabels[] = {"Minute", " 5 Minutes", "10 Minutes", "15 Minutes", "30 Minutes", "Hour"};

YMessage* Message(uint32 what)
{
    return new YMessage(what);
}

// The hour items share one code, as do the half-day items, so the message itself must say which
// item was chosen and for which end of the schedule.
YMessage* Indexed(uint32 what, int32 index, int32 which)
{
    auto* message = new YMessage(what);
    message->AddInt32("index", index);
    message->AddInt32("which", which);
    return message;
}

YMenuField* Field(YRect frame, const char* name, const char* label, YPopUpMenu* menu)
{
    auto* field = new YMenuField(frame, name, label, menu, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    // An empty label keeps the divider at 0, which leaves the whole frame to the menu, as the
    // half-day fields need. Otherwise the menu starts 7 past the label's text.
    float width = 0;
    if (label[0] != '\0')
        width = field->StringWidth(label) + 7;
    field->SetDivider(width);
    return field;
}

void Mark(YPopUpMenu* menu, int32 index)
{
    if (YMenuItem* item = menu->ItemAt(index))
        item->SetMarked(true);
}

}   // namespace

void OfferToStartPostwick()
{
    // Go() returns the index of the button pressed, so 1 is "Start". Any other answer launches
    // nothing.
    int32 answer = (new YAlert("", "The Postwick is not running.  Shall I start it?", "No", "Start"))->Go();
    if (answer == 1)
        yeb_roster->Launch(kPostwickSignature);
}

TEmailView::TEmailView(YRect frame)
    : YView(frame, "EmailView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    fSaved = LoadEmailValues();
    // Both copies start equal, which agrees with fChanged starting as false.
    fEdited = fSaved;
    SetViewColor(kGrey);
    YFont font(*yeb_plain_font);
    font.SetSize(10);
    SetFont(&font);

    auto* account = new YBox(kAccountBox, "Account Info");
    account->SetLabel("Account Info");
    AddChild(account);
    auto* schedule = new YBox(kScheduleBox, "Mail Schedule");
    schedule->SetLabel("Mail Schedule");
    AddChild(schedule);
    auto* user = new YBox(kUserBox, "User Settings");
    user->SetLabel("User Settings");
    AddChild(user);
    auto* notification = new YBox(kNotificationBox, "Mail Notification");
    notification->SetLabel("Mail Notification");
    AddChild(notification);

    const mail_pop_account& a = fSaved.account;
    // Each text control gets two messages, the shared kFieldChanged and a code of its own.
    // MessageReceived treats them alike: both just lead to a new comparison.
    fUserName = new TTextControl(kUserNameFrame, "POP user name", 32, a.pop_name, Message(kFieldChanged),
        Message(kUserNameMessage));
    fPassword = new TEncryptedTextControl(kPasswordFrame, "POP password", 32, a.pop_password,
        Message(kFieldChanged), Message(kPasswordMessage));
    fPopHost = new TTextControl(kPopHostFrame, "POP host", 64, a.pop_host, Message(kFieldChanged),
        Message(kPopHostMessage));
    fSmtpHost = new TTextControl(kSmtpHostFrame, "SMTP host", 64, fSaved.smtpHost, Message(kFieldChanged),
        Message(kSmtpHostMessage));
    fRealName = new TTextControl(kRealNameFrame, "Real name", 128, a.real_name, Message(kFieldChanged),
        Message(kRealNameMessage));
    fReplyTo = new TTextControl(kReplyToFrame, "Reply to", 128, a.reply_to, Message(kFieldChanged),
        Message(kReplyToMessage));
    for (YView* field : {(YView*)fUserName, (YView*)fPassword, (YView*)fPopHost, (YView*)fSmtpHost,
             (YView*)fRealName, (YView*)fReplyTo})
        AddChild(field);

    fDaysMenu = new YPopUpMenu("days", true, true);
    // The codes are consecutive, so item i sends kNeverMessage + i and MessageReceived gets the
    // value back by subtracting.
    for (int32 i = 0; i < 4; i++)
        fDaysMenu->AddItem(new YMenuItem(kDays[i], Message(kNeverMessage + (uint32)i)));
    fDaysField = Field(kDaysFrame, "Check mail", "Check mail", fDaysMenu);
    fEveryMenu = new YPopUpMenu("every", true, true);
    for (int32 i = 0; i < 6; i++)
        fEveryMenu->AddItem(new YMenuItem(kIntervalLabels[i], Message(kMinuteMessage + (uint32)i)));
    fEveryField = Field(kEveryFrame, "Every", "Every", fEveryMenu);
    AddChild(fDaysField);
    AddChild(fEveryField);
    const char* names[2] = {"From", "To"};
    for (int which = 0; which < 2; which++) {
        fHourMenu[which] = new YPopUpMenu(which == 0 ? "from" : "to", true, true);
        // The item's index is the hour within its half of the day, so "12:00" comes first as hour
        // 0. The width in "%2d" pads single digits, as in " 3:00".
        for (int32 hour = 0; hour < 12; hour++) {
            char label[16];
            if (hour == 0)
                snprintf(label, sizeof label, "12:00");
            else
                snprintf(label, sizeof label, "%2d:00", hour);
            fHourMenu[which]->AddItem(new YMenuItem(label, Indexed(kHourMessage, hour, which)));
        }
        fHourField[which] = Field(kHourFrames[which], names[which], names[which], fHourMenu[which]);
        fHalfMenu[which] = new YPopUpMenu(which == 0 ? "from half" : "to half", true, true);
        fHalfMenu[which]->AddItem(new YMenuItem("AM", Indexed(kHalfDayMessage, 0, which)));
        fHalfMenu[which]->AddItem(new YMenuItem("PM", Indexed(kHalfDayMessage, 1, which)));
        fHalfField[which] = Field(kHalfFrames[which], which == 0 ? "from half" : "to half", "", fHalfMenu[which]);
        AddChild(fHourField[which]);
        AddChild(fHalfField[which]);
    }

    fAlert = new YCheckBox(kAlertFrame, "Show status window", "Show status window", Message(kAlertMessage));
    fBeep = new YCheckBox(kBeepFrame, "Beep when new mail arrives", "Beep when new mail arrives",
        Message(kBeepMessage));
    fAutolaunch = new YCheckBox(kAutolaunchFrame, "Autolaunch Postwick", "Autolaunch Postwick",
        Message(kAutolaunchMessage));
    AddChild(fAlert);
    AddChild(fBeep);
    AddChild(fAutolaunch);
    // This button is not kept in a member and gets no target in AttachedToWindow; the window's
    // MessageReceived handles its code and runs CheckNow.
    AddChild(new YButton(kCheckNowFrame, "Check Now", "Check Now", Message(kCheckNowMessage)));
    fRevert = new YButton(kRevertFrame, "Revert", "Revert", Message(kRevertMessage));
    fSave = new YButton(kSaveFrame, "Save", "Save", Message(kSaveMessage));
    AddChild(fRevert);
    AddChild(fSave);
    // Must come last, since it sets the controls and menus made above through their pointers.
    ShowValues(fSaved);
}

void TEmailView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // Done here and not in the constructor, where the view does not belong to a window yet;
    // SetDefaultButton below needs Window() as well.
    for (YControl* control : {(YControl*)fUserName, (YControl*)fPassword, (YControl*)fPopHost,
             (YControl*)fSmtpHost, (YControl*)fRealName, (YControl*)fReplyTo, (YControl*)fAlert, (YControl*)fBeep,
             (YControl*)fAutolaunch, (YControl*)fRevert, (YControl*)fSave})
        control->SetTarget(this);
    for (YPopUpMenu* menu : {fDaysMenu, fEveryMenu, fHourMenu[0], fHourMenu[1], fHalfMenu[0], fHalfMenu[1]})
        menu->SetTargetForItems(this);
    Window()->SetDefaultButton(fSave);
    fSave->SetEnabled(false);
    fRevert->SetEnabled(false);
}

// Sets the controls but leaves fEdited alone. Callers copy the same values into fEdited
// beforehand, because SetScheduleMenus goes on to read the times and days from there.
void TEmailView::ShowValues(const EmailValues& values)
{
    const mail_pop_account& a = values.account;
    fUserName->SetText(a.pop_name);
    fPassword->SetRealText(a.pop_password);
    fPopHost->SetText(a.pop_host);
    fSmtpHost->SetText(values.smtpHost);
    fRealName->SetText(a.real_name);
    fReplyTo->SetText(a.reply_to);
    fAlert->SetValue(values.notification.alert ? 1 : 0);
    fBeep->SetValue(values.notification.beep ? 1 : 0);
    fAutolaunch->SetValue(values.autolaunch ? 1 : 0);
    SetScheduleMenus(a);
}

void TEmailView::SetScheduleMenus(const mail_pop_account& account)
{
    // A days value outside 0 to 3 is shown as "Never". An interval that is not in kIntervals marks
    // no item in the loop below.
    Mark(fDaysMenu, account.days >= 0 && account.days < 4 ? account.days : 0);
    for (int32 i = 0; i < 6; i++)
        if (kIntervals[i] == account.interval)
            Mark(fEveryMenu, i);
    int32 times[2] = {account.begin_time, account.end_time};
    for (int which = 0; which < 2; which++) {
        // An end time of 61200 (17:00) leaves 18000 after the remainder, which is item 5, "5:00";
        // the half-day menu then supplies "PM".
        Mark(fHourMenu[which], (times[which] % kHalfDay) / 3600);
        RelabelHalfDay(which);
    }
    EnableSchedule();
}

void TEmailView::RelabelHalfDay(int which)
{
    // At 43200 the items read "Midnight" and "Noon" with the second marked. Moving on to 54000
    // turns them back into "AM" and "PM", so this must run after every change of the time.
    int32 time = which == 0 ? fEdited.account.begin_time : fEdited.account.end_time;
    bool named = HalfDayNamed(time);
    fHalfMenu[which]->ItemAt(0)->SetLabel(named ? "Midnight" : "AM");
    fHalfMenu[which]->ItemAt(1)->SetLabel(named ? "Noon" : "PM");
    Mark(fHalfMenu[which], time < kHalfDay ? 0 : 1);
}

void TEmailView::EnableSchedule()
{
    int32 days = fEdited.account.days;
    // An interval applies to every choice but "Never". The From and To hours apply to "Weekdays"
    // (1) and "Everyday" (2) alone, since "Continuously" has no daily limits.
    fEveryField->SetEnabled(days >= 1);
    bool hours = days == 1 || days == 2;
    for (int which = 0; which < 2; which++) {
        fHourField[which]->SetEnabled(hours);
        fHalfField[which]->SetEnabled(hours);
    }
}

// Leaves out days, interval, the two times and autolaunch, which MessageReceived has already
// stored in fEdited when their messages came.
void TEmailView::ReadControls()
{
    mail_pop_account& a = fEdited.account;
    copy_mail_field(a.pop_name, sizeof a.pop_name, fUserName->Text());
    // Text() would give what the field displays, and that is bullets; RealText() gives the typed
    // password.
    copy_mail_field(a.pop_password, sizeof a.pop_password, fPassword->RealText());
    copy_mail_field(a.pop_host, sizeof a.pop_host, fPopHost->Text());
    copy_mail_field(a.real_name, sizeof a.real_name, fRealName->Text());
    copy_mail_field(a.reply_to, sizeof a.reply_to, fReplyTo->Text());
    copy_mail_field(fEdited.smtpHost, sizeof fEdited.smtpHost, fSmtpHost->Text());
    fEdited.notification.alert = fAlert->Value() != 0;
    fEdited.notification.beep = fBeep->Value() != 0;
}

void TEmailView::UpdateChanged()
{
    ReadControls();
    // Compares whole values and not the fact of an edit, so undoing an edit by hand disables both
    // buttons again.
    fChanged = EmailChanged(fEdited, fSaved);
    fSave->SetEnabled(fChanged);
    fRevert->SetEnabled(fChanged);
}

// With save false, fSaved and the buttons stay as they are, so the edits still count as unsaved.
// CheckNow relies on this to try them out.
void TEmailView::ApplySettings(bool save)
{
    // The offer comes before anything is stored, and either answer carries on with the settings.
    if (!YMessenger(kPostwickSignature).IsValid()) {
        OfferToStartPostwick();
        Window()->UpdateIfNeeded();
    }
    // Read afresh because the window also calls this directly, without a control message first.
    ReadControls();
    fChanged = EmailChanged(fEdited, fSaved);
    if (!fChanged)
        return;
    set_pop_account(&fEdited.account, 0, save);
    set_smtp_host(fEdited.smtpHost, save);
    set_mail_notification(&fEdited.notification, save);
    if (!save)
        return;
    fSave->SetEnabled(false);
    fRevert->SetEnabled(false);
    // The reload below still finds the earlier MAIL_ENABLED, as the new one is written after it.
    // The edited value is therefore kept here and put into fSaved by hand.
    int32 autolaunch = fEdited.autolaunch;
    fSaved = LoadEmailValues();
    _netconfig_set("mail", nullptr, nullptr);
    char value[16];
    snprintf(value, sizeof value, "%d", autolaunch);
    _netconfig_set("mail", "MAIL_ENABLED", value);
    fSaved.autolaunch = autolaunch;
    fChanged = false;
    // Shows the saved password as a stored one; the window tests expect the next key to start a
    // new password.
    fPassword->SetRealText(fEdited.account.pop_password);
}

void TEmailView::MessageReceived(YMessage* message)
{
    int32 index = 0, which = 0;
    message->FindInt32("index", &index);
    message->FindInt32("which", &which);
    // Used by the hour and half-day cases only; other messages have no need of an end of the
    // schedule.
    int32* time = which == 0 ? &fEdited.account.begin_time : &fEdited.account.end_time;
    switch (message->what) {
    case kSaveMessage:
        ApplySettings(true);
        break;
    case kRevertMessage:
        // The copy comes before ShowValues, which would otherwise label and enable the schedule
        // from the abandoned edits.
        fEdited = fSaved;
        ShowValues(fSaved);
        fSave->SetEnabled(false);
        fRevert->SetEnabled(false);
        break;
    case kNeverMessage:
    case kWeekdaysMessage:
    case kEverydayMessage:
    case kContinuouslyMessage:
        // "Everyday" arrives as 0x89, and 0x89 - 0x87 stores 2.
        fEdited.account.days = (int32)(message->what - kNeverMessage);
        EnableSchedule();
        break;
    case kMinuteMessage:
    case kMinuteMessage + 1:
    case kMinuteMessage + 2:
    case kMinuteMessage + 3:
    case kMinuteMessage + 4:
    case kMinuteMessage + 5:
        fEdited.account.interval = kIntervals[message->what - kMinuteMessage];
        break;
    case kHourMessage:
        *time = ChooseHour(*time, index);
        RelabelHalfDay(which);
        break;
    case kHalfDayMessage:
        *time = ChooseHalfDay(*time, index);
        RelabelHalfDay(which);
        break;
    case kAutolaunchMessage:
        fEdited.autolaunch = fAutolaunch->Value();
        break;
    // Nothing to store here: UpdateChanged reads these controls itself.
    case kFieldChanged:
    case kUserNameMessage:
    case kPasswordMessage:
    case kPopHostMessage:
    case kSmtpHostMessage:
    case kRealNameMessage:
    case kReplyToMessage:
    case kAlertMessage:
    case kBeepMessage:
        break;
    // Returns early, so messages from elsewhere do not cause a comparison.
    default:
        YView::MessageReceived(message);
        return;
    }
    UpdateChanged();
}
