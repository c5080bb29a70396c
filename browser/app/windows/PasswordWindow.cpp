#include "PasswordWindow.h"

#include <atomic>

#include <Button.h>
#include <InterfaceDefs.h>
#include <YClipboard.h>
#include <YMessage.h>
#include <YUTF8.h>

#include <algorithm>

#include "Credentials.h"
#include "LumbraGlobals.h"
#include "URLView.h"
#include "ground/Kernel.h"

namespace {

enum : uint32 {
    kMsgOK = 'okbu',
    kMsgCancel = 'caub',
    kMsgOtherField = 9,
};

std::atomic<bool> gPasswordWindowOpen{false};

// The joined "user:password" is kept within 1 KB.
constexpr size_t kMaxJoined = 1023;

constexpr float kFieldLeft = 80;
constexpr float kFieldRight = 228;
constexpr float kNameTop = 56;
constexpr float kFieldHeight = 14;
constexpr float kFieldStep = 20;

} // namespace

TabTextView::TabTextView(YRect frame, const char* name, bool hidden)
    : YTextView(frame, name, frame.OffsetToCopy(0, 0), Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE)
    , fHidden(hidden)
{
    DisallowChar('\n');
    DisallowChar('\t');
    // An undo would change the placeholders alone.
    if (fHidden)
        SetDoesUndo(false);
}

void TabTextView::KeyDown(const char* bytes, int32 count)
{
    if (count == 1 && (bytes[0] == Y_TAB || bytes[0] == Y_ENTER)) {
        // Tab goes to the other field at once: the keys typed after it are
        // already queued and must reach that field (a posted move came after
        // them, and the password's first letters went to the name in clear).
        // Enter is the default button's.
        if (Parent() && bytes[0] == Y_TAB) {
            YMessage other(kMsgOtherField);
            Parent()->MessageReceived(&other);
        } else if (Parent() && Window()) {
            Window()->PostMessage(kMsgOK, Parent());
        }
        return;
    }
    if (!fHidden || count < 1) {
        YTextView::KeyDown(bytes, count);
        return;
    }
    int32 start, end;
    GetSelection(&start, &end);
    if (bytes[0] == Y_BACKSPACE || bytes[0] == Y_DELETE) {
        // The character before the caret, or the one after it.
        if (start == end && bytes[0] == Y_BACKSPACE && start > 0)
            start--;
        else if (start == end && bytes[0] == Y_DELETE)
            end++;
        EraseSecret(start, end);
        YTextView::KeyDown(bytes, count);
        return;
    }
    if (uint8(bytes[0]) < 0x20) {
        YTextView::KeyDown(bytes, count);
        return;
    }
    TypeSecret(bytes, count, true);
}

void TabTextView::EraseSecret(int32 start, int32 end)
{
    start = std::clamp<int32>(start, 0, int32(fSecret.size()));
    end = std::clamp<int32>(end, start, int32(fSecret.size()));
    fSecret.erase(fSecret.begin() + start, fSecret.begin() + end);
}

// Characters typed, pasted or dropped into the password field: kept, and
// shown as a placeholder each where the selection is.
void TabTextView::TypeSecret(const char* bytes, int32 count, bool key)
{
    std::vector<std::string> typed;
    for (int32 i = 0; i < count;) {
        size_t n = std::min<size_t>(size_t(utf8_char_length(uint8(bytes[i]))), size_t(count - i));
        // A line break, a tab or another control character types nothing.
        if (uint8(bytes[i]) >= 0x20 && bytes[i] != Y_DELETE)
            typed.emplace_back(bytes + i, n);
        i += int32(n);
    }
    if (typed.empty())
        return;
    int32 start, end;
    GetSelection(&start, &end);
    EraseSecret(start, end);
    fSecret.insert(fSecret.begin() + std::min<int32>(start, int32(fSecret.size())), typed.begin(), typed.end());
    std::string placeholders(typed.size(), '*');
    if (key) {
        YTextView::KeyDown(placeholders.c_str(), int32(placeholders.size()));
        return;
    }
    // A paste or a drop comes by a command, not a key.
    Delete(start, end);
    Insert(start, placeholders.c_str(), int32(placeholders.size()));
    Select(start + int32(placeholders.size()), start + int32(placeholders.size()));
    ScrollToSelection();
}

void TabTextView::MessageReceived(YMessage* message)
{
    if (!fHidden) {
        YTextView::MessageReceived(message);
        return;
    }
    // The password field takes text from the clipboard and from drops as
    // typed text; the placeholders are all it shows or gives away.
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->WasDropped()) {
        if (message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0)
            TypeSecret(static_cast<const char*>(data), int32(std::min<ssize_t>(size, INT32_MAX)), false);
        return;
    }
    switch (message->what) {
        case Y_PASTE: {
            std::string text = clipboard_text();
            TypeSecret(text.data(), int32(std::min<size_t>(text.size(), INT32_MAX)), false);
            return;
        }
        case Y_CUT: {
            int32 start, end;
            GetSelection(&start, &end);
            EraseSecret(start, end);
            YTextView::MessageReceived(message);
            return;
        }
        default:
            YTextView::MessageReceived(message);
    }
}

std::string TabTextView::Typed() const
{
    if (!fHidden)
        return Text() ? Text() : "";
    std::string text;
    for (const std::string& c : fSecret)
        text += c;
    return text;
}

PasswordPanel::PasswordPanel(YRect frame, const std::string& key, bool ftp, std::string* user, std::string* secret)
    : YView(frame, "PasswordPanel", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    , fKey(key)
    , fFTP(ftp)
    , fUser(user)
    , fSecret(secret)
{
}

void PasswordPanel::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetFont(yeb_bold_font);
    SetViewColor(203, 203, 255);
    SetLowColor(203, 203, 255);
    YRect b = Bounds();
    YRect textFrame(b.left + 8, b.top + 8, b.right - 8, b.top + 44);
    fText = new YTextView(textFrame, "Text", textFrame.OffsetToCopy(0, 0), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    AddChild(fText);
    fText->SetViewColor(ViewColor());
    fText->SetLowColor(ViewColor());
    fText->SetWordWrap(true);
    fText->SetText(("Please enter the username and password for '" + fKey + "'").c_str());
    fText->MakeEditable(false);
    fText->MakeSelectable(false);
    fName = new TabTextView(YRect(kFieldLeft, kNameTop, kFieldRight, kNameTop + kFieldHeight), "Username", false);
    AddChild(fName);
    float passwordTop = kNameTop + kFieldStep;
    fPassword = new TabTextView(YRect(kFieldLeft, passwordTop, kFieldRight, passwordTop + kFieldHeight), "Password",
        true);
    AddChild(fPassword);
    fOK = new YButton(YRect(b.right - 88, b.bottom - 32, b.right - 8, b.bottom - 8), "OK", "OK", new YMessage(kMsgOK),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    fCancel = new YButton(YRect(b.right - 176, b.bottom - 32, b.right - 96, b.bottom - 8), "Cancel", "Cancel",
        new YMessage(kMsgCancel), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(fCancel);
    AddChild(fOK);
    fOK->SetTarget(this);
    fCancel->SetTarget(this);
    Window()->SetDefaultButton(fOK);
    fName->MakeFocus(true);
}

void PasswordPanel::Draw(YRect)
{
    SetHighColor(0, 0, 0);
    const std::pair<const char*, TabTextView*> labels[] = {{"Username", fName}, {"Password", fPassword}};
    for (auto [label, field] : labels) {
        if (!field)
            continue;
        YRect frame = field->Frame();
        DrawString(label, YPoint(frame.left - 8 - StringWidth(label), frame.bottom - 2));
        TextBevel(this, frame);
    }
}

void PasswordPanel::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgOK: {
        std::string name = fName->Typed(), password = fPassword->Typed();
        if (fFTP) {
            *fUser = name;
            *fSecret = password;
        } else {
            if (name.empty() || password.empty()) {
                ShowOopsAlert("Both a user name and a password are required.");
                return;
            }
            std::string joined = name + ":" + password;
            if (joined.size() > kMaxJoined)
                joined.resize(kMaxJoined);
            CString encoded;
            Base64Encode(joined.data(), int32(joined.size()), encoded);
            *fSecret = encoded.mStr ? encoded.mStr : "";
        }
        Window()->Quit();
        return;
    }
    case kMsgCancel:
        Window()->Quit();
        return;
    case kMsgOtherField: {
        TabTextView* other = fName->IsFocus() ? fPassword : fName;
        other->MakeFocus(true);
        other->SelectAll();
        return;
    }
    default:
        YView::MessageReceived(message);
    }
}

PasswordWindow::PasswordWindow(const std::string& key, bool ftp, std::string* user, std::string* secret)
    : YWindow(YRect(0, 0, 240, 160).OffsetToCopy(100, 100), "Password", Y_MODAL_WINDOW, Y_NOT_RESIZABLE)
{
    gPasswordWindowOpen = true;
    AddChild(new PasswordPanel(Bounds(), key, ftp, user, secret));
    Show();
}

PasswordWindow::~PasswordWindow()
{
    gPasswordWindowOpen = false;
}

bool PromptForPassword(const std::string& key, bool ftp, std::string* user, std::string* secret)
{
    // The credentials hold their prompt lock around this call: one window
    // at a time.
    std::string name, answer;
    gPasswordWindowOpen = true;
    new PasswordWindow(key, ftp, &name, &answer);
    while (gPasswordWindowOpen)
        snooze(100000);
    *user = name;
    *secret = answer;
    return !answer.empty();
}

void InstallPasswordPrompt()
{
    SetPasswordPrompt(&PromptForPassword);
    SetRefusalNotice([](const std::string& realm) {
        ShowOopsAlert(("The user name or password for '" + realm + "' is incorrect.").c_str());
    });
}
