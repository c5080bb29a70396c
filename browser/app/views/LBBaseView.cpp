#include "LBBaseView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <Alert.h>
#include <Path.h>
#include <ScrollBar.h>
#include <Window.h>
#include <YMessage.h>
#include <YRoster.h>

#include "HTMLView.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "PasswordWindow.h"
#include "URLView.h"
#include "YebPlatform.h"
#include "ground/Kernel.h"

LBBaseView::LBBaseView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_FRAME_EVENTS)
{
    fHistory.SetView(this);
}

LBBaseView::LBBaseView(YMessage* archive)
    : YView(archive)
{
    fHistory.SetView(this);
    SetFlags(Flags() | Y_FRAME_EVENTS);
}

LBBaseView::~LBBaseView() = default;

YArchivable* LBBaseView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "LBBaseView"))
        return nullptr;
    gRunningAsReplicant = true;
    if (!gPlatform) {
        // In another program the built-in pages and pictures ("lumbra:",
        // the buttons) come from the browser's application file, found by
        // its signature; the running program's own file has none.
        entry_ref app;
        YPath path;
        if (yeb_roster->FindApp(kBrowserSignature, &app) == Y_OK && path.SetTo(&app) == Y_OK)
            SetApplicationFile(path.Path());
        new YebPlatform;
    }
    InstallPasswordPrompt();
    return new LBBaseView(from);
}

status_t LBBaseView::Archive(YMessage* into, bool deep) const
{
    HTMLView* top = GetTopHTMLView();
    YPoint scrolled;
    if (top) {
        scrolled = top->Bounds().LeftTop();
        top->DestroyScrollBar(Y_HORIZONTAL);
        top->DestroyScrollBar(Y_VERTICAL);
    }
    into->AddString("add_on", kBrowserSignature);
    status_t status = YView::Archive(into, deep);
    if (top) {
        top->UpdateScrollBars();
        top->ScrollTo(scrolled);
    }
    return status;
}

void LBBaseView::AttachedToWindow()
{
    YView::AttachedToWindow();
    if (auto* strip = dynamic_cast<URLView*>(FindView("URLView")))
        strip->SetTargetForButtons(this);
}

void LBBaseView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    if (width == fLastWidth && height == fLastHeight)
        return;
    fLastWidth = width;
    fLastHeight = height;
    if (HTMLView* top = GetTopHTMLView())
        top->RelayoutView(false);
}

void LBBaseView::StopViews(YView* parent)
{
    for (int32 i = 0; i < parent->CountChildren(); i++) {
        YView* child = parent->ChildAt(i);
        if (auto* page = dynamic_cast<HTMLView*>(child))
            Window()->PostMessage(kMsgStop, page);
        StopViews(child);
    }
}

HTMLView* LBBaseView::GetTopHTMLView() const
{
    return dynamic_cast<HTMLView*>(FindView("HTMLView"));
}

void LBBaseView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case Y_ABOUT_REQUESTED: {
        auto* alert = new YAlert("Lumbra 1.0", "Lumbra 1.0", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
        alert->Go();
        return;
    }
    case HM_ANCHOR: {
        const char* url = nullptr;
        if (message->FindString("url", &url) != Y_OK)
            return;
        int32 parent;
        if (message->FindInt32("parent", &parent) == Y_OK) {
            NewHTML(url, parent);
            return;
        }
        const char* target = nullptr;
        message->FindString("target", &target);
        NewHTML(url, target);
        return;
    }
    case kMsgBack:
        fHistory.GoBack();
        return;
    case kMsgForward:
        fHistory.GoForward();
        return;
    case kMsgReload:
        if (HTMLView* top = GetTopHTMLView())
            top->Reload();
        return;
    case kMsgStop:
        // The strip's stop button aims here, as its other buttons do; the
        // page views (a frame set's frames too) stop what they load. Left
        // to climb, the message reached the window, which has no use for
        // it, and the button did nothing.
        if (Window())
            StopViews(this);
        return;
    default:
        YView::MessageReceived(message);
    }
}

void LBBaseView::NewHTML(const char* url, const char* target)
{
    YView* area = FindView("HTMLAreaView");
    if (!area)
        return;
    if (target && *target) {
        for (int32 i = 0; i < area->CountChildren(); i++) {
            auto* view = dynamic_cast<HTMLView*>(area->ChildAt(i));
            if (view && view->Name() && strcmp(view->Name(), target) == 0) {
                view->NewHTMLDocFromURL(url, false, nullptr, false, true);
                return;
            }
        }
        return;
    }
    std::vector<HTMLView*> views;
    for (int32 i = 0; i < area->CountChildren(); i++)
        if (auto* view = dynamic_cast<HTMLView*>(area->ChildAt(i)))
            views.push_back(view);
    if (views.empty())
        return;
    HTMLView* kept = views[0];
    for (size_t i = 1; i < views.size(); i++) {
        // Its scroll bars go with it (they are the area's children).
        views[i]->DestroyScrollBar(Y_HORIZONTAL);
        views[i]->DestroyScrollBar(Y_VERTICAL);
        area->RemoveChild(views[i]);
        delete views[i];
    }
    // Its scroll bars keep their room: sized over them, the view was 14
    // pixels too wide once they went, and the next page's bar lay outside
    // the window.
    kept->FitInto(area->Bounds());
    kept->NewHTMLDocFromURL(url, false, nullptr, false, true);
}

void LBBaseView::NewHTML(const char* url, int32 frameNumber)
{
    // Frame views are children of the top page view; the search covers
    // the area's children and theirs.
    YView* area = FindView("HTMLAreaView");
    if (!area)
        return;
    std::vector<HTMLView*> matches;
    std::vector<YView*> parents{area};
    if (HTMLView* top = GetTopHTMLView())
        parents.push_back(top);
    for (YView* parent : parents)
        for (int32 i = 0; i < parent->CountChildren(); i++) {
            auto* view = dynamic_cast<HTMLView*>(parent->ChildAt(i));
            if (view && view->FrameNum() == frameNumber)
                matches.push_back(view);
        }
    if (matches.empty())
        return;
    // Each frame's room: its view and its scroll bars beside it.
    auto room = [](HTMLView* view) {
        YRect frame = view->Frame();
        if (view->ScrollBar(Y_VERTICAL))
            frame.right += view->ScrollBar(Y_VERTICAL)->Frame().Width();
        if (view->ScrollBar(Y_HORIZONTAL))
            frame.bottom += view->ScrollBar(Y_HORIZONTAL)->Frame().Height();
        return frame;
    };
    YRect united = room(matches[0]);
    for (size_t i = 1; i < matches.size(); i++) {
        united = united | room(matches[i]);
        // Its scroll bars go with it (they are its parent's children).
        matches[i]->DestroyScrollBar(Y_HORIZONTAL);
        matches[i]->DestroyScrollBar(Y_VERTICAL);
        matches[i]->RemoveSelf();
        delete matches[i];
    }
    HTMLView* kept = matches[0];
    kept->FitInto(united);
    kept->NewHTMLDocFromURL(url, false, nullptr, false, true);
}

HTMLAreaView::HTMLAreaView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, 0)
{
}

HTMLAreaView::HTMLAreaView(YMessage* archive)
    : YView(archive)
{
}

// The area's own views name the browser's library, as the area does: a
// host that rebuilds the area finds their classes there.
status_t HTMLAreaView::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YView::Archive(into, deep);
}

YArchivable* HTMLAreaView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "HTMLAreaView"))
        return nullptr;
    return new HTMLAreaView(from);
}

void HTMLAreaView::MessageReceived(YMessage* message)
{
    if (Parent() && !message->WasDropped())
        Parent()->MessageReceived(message);
    else
        YView::MessageReceived(message);
}

TDragger::TDragger(YRect frame, YView* target, uint32 resizingMode, uint32 flags)
    : YDragger(frame, target, resizingMode, flags)
{
}

TDragger::TDragger(YMessage* archive)
    : YDragger(archive)
{
}

TDragger::~TDragger() = default;

status_t TDragger::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YDragger::Archive(into, deep);
}

YArchivable* TDragger::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "TDragger"))
        return nullptr;
    return new TDragger(from);
}

void TDragger::AttachedToWindow()
{
    YDragger::AttachedToWindow();
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
}

void TDragger::Draw(YRect update)
{
    YRect b = Bounds();
    SetHighColor(152, 152, 152);
    StrokeLine(b.LeftTop(), b.RightTop());
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.bottom - 1), YPoint(b.left, b.top + 1));
    StrokeLine(YPoint(b.right, b.top + 1));
    if (fShowCount == 0)
        YDragger::Draw(update);
}

void TDragger::Show()
{
    fShowCount++;
    Invalidate();
}

void TDragger::Hide()
{
    fShowCount--;
    Invalidate();
}

TResizer::TResizer(YRect frame, YView*, uint32 resizingMode, uint32 flags)
    : YView(frame, "resizer", resizingMode, flags)
{
}

TResizer::TResizer(YMessage* archive)
    : YView(archive)
{
    // Hidden in a browser window, shown in a replicant.
    while (IsHidden(this))
        YView::Show();
}

TResizer::~TResizer() = default;

status_t TResizer::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YView::Archive(into, deep);
}

YArchivable* TResizer::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "TResizer"))
        return nullptr;
    return new TResizer(from);
}

void TResizer::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
}

void TResizer::Draw(YRect)
{
    YRect b = Bounds();
    float l = b.left, t = b.top, r = b.right, bo = b.bottom;
    SetHighColor(152, 152, 152);
    StrokeLine(YPoint(l, bo - 1), YPoint(r - 1, bo - 1));
    StrokeLine(YPoint(r - 1, t));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(l, t), YPoint(r, t));
    StrokeLine(YPoint(r, bo));
    const YPoint dots[] = {{l + 4, bo - 4}, {l + 7, bo - 4}, {l + 10, bo - 4}, {l + 10, bo - 7}, {l + 7, bo - 7},
        {l + 10, bo - 10}};
    for (const YPoint& p : dots) {
        SetHighColor(100, 100, 100);
        StrokeLine(p, p);
        SetHighColor(255, 255, 255);
        StrokeLine(YPoint(p.x + 1, p.y + 1), YPoint(p.x + 1, p.y + 1));
    }
}

void TResizer::MouseDown(YPoint where)
{
    YView* parent = Parent();
    if (!parent)
        return;
    YPoint origin = parent->ConvertToScreen(parent->Bounds().LeftTop());
    // The corner keeps its distance from the pointer: a press anywhere on
    // the handle moves the corner by as much as the pointer (it did jump to
    // the pointer, shrinking the area by up to the handle's size at once).
    const YPoint grip = Bounds().RightBottom() - where;
    YPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);
    while (buttons) {
        YPoint corner = ConvertToScreen(point) + grip;
        parent->ResizeTo(std::max(kMinWidth, corner.x - origin.x), std::max(kMinHeight, corner.y - origin.y));
        if (Window())
            Window()->UpdateIfNeeded();
        snooze(40000);
        GetMouse(&point, &buttons, true);
    }
}
