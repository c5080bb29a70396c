#pragma once
// YView: a rectangle of a window (or of a bitmap that accepts views) that
// draws itself and takes the input aimed at it. Views form a tree; a view's
// frame is in its parent's coordinates and its bounds in its own, which
// scrolling moves. A window deletes its views; a view deletes its children.
//
// Drawing goes to a YDrawingContext of the view's own over the window's
// back buffer (or the bitmap), offset to the view's place and clipped to
// its visible part; the drawing state (colours, pen, font, mode, origin,
// scale) is the context's, with PushState/PopState. Every call is made with
// the window locked, from its thread or a thread that holds the lock.

#include "DrawingContext.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"
#include "YHandler.h"

#include <memory>
#include <string>
#include <vector>

class YBitmap;
class YCursor;
class YMessage;
class YPicture;
class YPolygon;
class YScrollBar;
class YScrollView;
class YWindow;

namespace yeb::display {
class ViewHost;
}

// Event masks: a view asks for every pointer (or key) event, not only those
// over it (or while it is the focus); SetMouseEventMask lasts until the
// buttons are released.
enum : uint32 {
    Y_POINTER_EVENTS = 0x00000001,
    Y_KEYBOARD_EVENTS = 0x00000002,
};

class YView : public YHandler {
public:
    YView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    explicit YView(YMessage* archive);
    ~YView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    // Hooks.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(YRect updateRect);
    virtual void DrawAfterChildren(YRect updateRect);
    virtual void MouseDown(YPoint where);
    virtual void MouseUp(YPoint where);
    virtual void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void FrameMoved(YPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void Pulse();
    virtual void WindowActivated(bool active);
    virtual void MakeFocus(bool focus = true);
    virtual void MessageReceived(YMessage* message) override;
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();
    virtual void SetFlags(uint32 flags);
    virtual void SetResizingMode(uint32 mode);
    virtual void Show();
    virtual void Hide();
    virtual void ScrollTo(YPoint where);
    // Called when a scroll view takes the view as its target (or lets it go
    // with nullptr).
    virtual void TargetedByScrollView(YScrollView* scrollView);

    // The tree.
    void AddChild(YView* child, YView* before = nullptr);
    bool RemoveChild(YView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    YView* ChildAt(int32 index) const;
    YView* NextSibling() const;
    YView* PreviousSibling() const;
    YView* Parent() const { return fParent; }
    YView* FindView(const char* name) const;
    YWindow* Window() const { return fWindow; }
    // The scroll bar that scrolls this view along `posture`, if any.
    YScrollBar* ScrollBar(orientation posture) const;

    uint32 Flags() const { return fFlags; }
    uint32 ResizingMode() const { return fResizingMode; }
    bool IsHidden() const;
    bool IsHidden(const YView* lookingFrom) const;
    bool IsFocus() const;
    void SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const { return fEventMask; }
    // Only from MouseDown: the moves and the release of this press come to
    // this view wherever the pointer goes.
    void SetMouseEventMask(uint32 mask, uint32 options = 0);

    // Geometry.
    YRect Frame() const { return fFrame; }
    YRect Bounds() const;
    void MoveTo(YPoint where);
    void MoveTo(float x, float y) { MoveTo(YPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dx, float dy);
    void ScrollTo(float x, float y) { ScrollTo(YPoint(x, y)); }
    void ScrollBy(float dx, float dy);
    void ConvertToParent(YPoint* point) const;
    YPoint ConvertToParent(YPoint point) const;
    void ConvertToParent(YRect* rect) const;
    YRect ConvertToParent(YRect rect) const;
    void ConvertFromParent(YPoint* point) const;
    YPoint ConvertFromParent(YPoint point) const;
    void ConvertFromParent(YRect* rect) const;
    YRect ConvertFromParent(YRect rect) const;
    void ConvertToScreen(YPoint* point) const;
    YPoint ConvertToScreen(YPoint point) const;
    void ConvertToScreen(YRect* rect) const;
    YRect ConvertToScreen(YRect rect) const;
    void ConvertFromScreen(YPoint* point) const;
    YPoint ConvertFromScreen(YPoint point) const;
    void ConvertFromScreen(YRect* rect) const;
    YRect ConvertFromScreen(YRect rect) const;

    // Updates.
    void Invalidate();
    void Invalidate(YRect rect);
    void Invalidate(const YRegion* region);

    // Input.
    // The pointer in view coordinates and the buttons held. Inside a
    // MouseDown it asks the display server for the live state, so a
    // tracking loop sees the pointer move; with checkMessageQueue it first
    // takes the oldest queued mouse message of the window, if any.
    void GetMouse(YPoint* location, uint32* buttons, bool checkMessageQueue = true);
    void DragMessage(YMessage* message, YRect dragRect, YHandler* replyTo = nullptr);
    void DragMessage(YMessage* message, YBitmap* bitmap, YPoint offset,
        YHandler* replyTo = nullptr);
    // The cursor while the pointer is over the view (or a child of it
    // without a cursor of its own) in the active window; nullptr: the
    // application's. The view keeps a copy.
    void SetViewCursor(const YCursor* cursor, bool sync = true);

    // Drawing state.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(make_color(r, g, b, a)); }
    rgb_color ViewColor() const { return fViewColor; }
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor(make_color(r, g, b, a)); }
    rgb_color HighColor() const;
    void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor(make_color(r, g, b, a)); }
    rgb_color LowColor() const;
    void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const;
    void SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction);
    void SetPenSize(float size);
    float PenSize() const;
    void MovePenTo(YPoint point);
    void MovePenTo(float x, float y) { MovePenTo(YPoint(x, y)); }
    void MovePenBy(float dx, float dy);
    YPoint PenLocation() const;
    void SetOrigin(YPoint origin);
    void SetOrigin(float x, float y) { SetOrigin(YPoint(x, y)); }
    YPoint Origin() const;
    void SetScale(float scale);
    float Scale() const;
    void SetFont(const YFont* font, uint32 mask = Y_FONT_ALL);
    void GetFont(YFont* font) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void ConstrainClippingRegion(YRegion* region);
    void GetClippingRegion(YRegion* region) const;
    void PushState();
    void PopState();

    // Drawing (forwarded to the drawing context, then marked for the screen).
    void StrokeLine(YPoint end, const pattern& p = Y_SOLID_HIGH);
    void StrokeLine(YPoint start, YPoint end, const pattern& p = Y_SOLID_HIGH);
    void BeginLineArray(int32 count);
    void AddLine(YPoint start, YPoint end, rgb_color color);
    void EndLineArray();
    void StrokeRect(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void FillRect(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void StrokeRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void FillRoundRect(YRect rect, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void StrokeEllipse(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void StrokeEllipse(YPoint center, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void FillEllipse(YRect rect, const pattern& p = Y_SOLID_HIGH);
    void FillEllipse(YPoint center, float xRadius, float yRadius, const pattern& p = Y_SOLID_HIGH);
    void StrokeArc(YRect rect, float startAngle, float arcAngle, const pattern& p = Y_SOLID_HIGH);
    void FillArc(YRect rect, float startAngle, float arcAngle, const pattern& p = Y_SOLID_HIGH);
    void StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p = Y_SOLID_HIGH);
    void FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& p = Y_SOLID_HIGH);
    void StrokePolygon(const YPolygon* polygon, bool closed = true, const pattern& p = Y_SOLID_HIGH);
    void FillPolygon(const YPolygon* polygon, const pattern& p = Y_SOLID_HIGH);
    void FillRegion(YRegion* region, const pattern& p = Y_SOLID_HIGH);
    void InvertRect(YRect rect);
    void DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination);
    void DrawBitmap(const YBitmap* bitmap, YRect destination);
    void DrawBitmap(const YBitmap* bitmap, YPoint where);
    void DrawBitmap(const YBitmap* bitmap);
    // As DrawBitmap; but an unscaled copy of a bitmap made with
    // Y_BITMAP_IS_AREA into a window is drawn by the display server from the
    // bitmap's own pixels after the call returns: change them only after the
    // window's (or the view's) Sync.
    void DrawBitmapAsync(const YBitmap* bitmap, YRect source, YRect destination);
    void DrawBitmapAsync(const YBitmap* bitmap, YPoint where);
    void DrawString(const char* string, YPoint where, const escapement_delta* delta = nullptr);
    void DrawString(const char* string, const escapement_delta* delta = nullptr);
    void DrawString(const char* string, int32 length, YPoint where,
        const escapement_delta* delta = nullptr);
    void DrawChar(char c);
    void DrawChar(char c, YPoint where);
    void DrawPicture(const YPicture* picture, YPoint where);
    void DrawPicture(const YPicture* picture);
    void BeginPicture(YPicture* picture);
    void AppendToPicture(YPicture* picture);
    YPicture* EndPicture();

    // Pushes what was drawn so far to the screen; Sync also waits until the
    // screen shows it.
    void Flush() const;
    void Sync() const;

    // The context the calls above draw through (for tests and subclasses
    // that need a call the view does not wrap).
    YDrawingContext* DrawingContext();

    // True while a print job has the view draw a page: what only the screen
    // shows (a caret, a selection's highlight) is left out then.
    bool IsPrinting() const { return fPrinting; }

private:
    friend class YWindow;
    friend class YPrintJob;
    friend class YBitmap;
    friend class YScrollBar;
    friend class YMenu;   // tells the fonts the program set from its own
    friend class yeb::display::ViewHost;

    void Attach(yeb::display::ViewHost* host, YWindow* window);
    void Detach();
    void CallAttached();
    void CallAllAttached();
    void CallDetached();
    // Offset of this view's bounds' left-top (its local 0, 0 minus the
    // scroll position) within the host's pixels.
    YPoint HostOffset() const;
    YRect FrameInHost() const;
    YRegion VisibleInHost() const;
    void PrepareContext(const YRegion* updateInHost);
    void ParentResized(float dx, float dy);
    void Resized(float dx, float dy);
    void CollectPulse(std::vector<YView*>* out);

    YRect fFrame;
    YPoint fScroll;   // bounds' left-top
    uint32 fResizingMode;
    uint32 fFlags;
    uint32 fEventMask = 0;
    uint32 fMouseEventMask = 0;   // for the press being tracked
    int32 fHideLevel = 0;
    rgb_color fViewColor = {255, 255, 255, 255};
    YView* fParent = nullptr;
    std::vector<YView*> fChildren;
    YWindow* fWindow = nullptr;
    yeb::display::ViewHost* fHost = nullptr;
    YDrawingContext fContext;
    YCursor* fCursor = nullptr;   // owned
    bool fInDraw = false;
    bool fPrinting = false;
    // Set while AttachedToWindow runs: children added then are attached
    // with the others once it has returned.
    bool fAttaching = false;
    // AttachedToWindow and AllAttached each run once an attachment.
    bool fAttachedCalled = false;
    bool fAllAttachedCalled = false;
    YScrollBar* fHorizontalBar = nullptr;   // the bars targeting the view
    YScrollBar* fVerticalBar = nullptr;
    uint64 fContextGeneration = 0;
    uint32 fFontSets = 0;   // calls to SetFont and SetFontSize so far
};
