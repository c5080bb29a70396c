/*
 * A small handle that lets the user drag an archive of its target view, or open a menu on it. The
 * target is given at construction or, for a handle restored from an archive, becomes the parent on
 * attachment. MouseDown chooses between the menu and the drag, and the menu offers removal only
 * when the target lies inside a shelf.
 */
#include "Dragger.h"

#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Shelf.h"
#include "Window.h"
#include "YApplication.h"
#include "YArchivable.h"
#include "YMessage.h"

#include <cxxabi.h>
#include <cstdlib>
#include <string>
#include <typeinfo>

namespace {

enum : uint32 { kRemoveReplicant = 'rmrp' };

// Dereferencing the view makes typeid give its real class rather than YView. The demangled name is
// allocated with malloc, hence free, which accepts null; if demangling fails the raw name is used.
std::string ClassOf(const YView* view)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*view).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : typeid(*view).name();
    free(name);
    return result;
}

YShelf* ShelfOf(YView* view)
{
    // Starts at the parent, so the nearest enclosing shelf is found and a view that is itself a
    // shelf does not count.
    for (YView* parent = view != nullptr ? view->Parent() : nullptr; parent != nullptr; parent = parent->Parent()) {
        if (auto* shelf = dynamic_cast<YShelf*>(parent))
            return shelf;
    }
    return nullptr;
}

}   // namespace

YDragger::YDragger(YRect frame, YView* target, uint32 resizingMode, uint32 flags)
    : YView(frame, "_dragger_", resizingMode, flags), fTarget(target)
{
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

YDragger::YDragger(YMessage* archive) : YView(archive), fTarget(nullptr)
{
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

YDragger::~YDragger() = default;

status_t YDragger::Archive(YMessage* into, bool deep) const
{
    return YView::Archive(into, deep);
}

YArchivable* YDragger::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YDragger"))
        return nullptr;
    return new YDragger(from);
}

void YDragger::AttachedToWindow()
{
    if (fTarget == nullptr)
        fTarget = Parent();
}

void YDragger::Draw(YRect)
{
    // A small hatched handle.
    YRect bounds = Bounds();
    SetHighColor(make_color(80, 80, 80));
    for (float d = 0; d <= bounds.Width() + bounds.Height(); d += 3) {
        // Each d is one diagonal on which x + y is constant. In bounds of 10 by 10, d = 3 joins
        // (0, 3) to (3, 0) and d = 15 joins (5, 10) to (10, 5), cut to the bounds.
        YPoint a(bounds.left + std::max(0.0f, d - bounds.Height()), bounds.top + std::min(d, bounds.Height()));
        YPoint b(bounds.left + std::min(d, bounds.Width()), bounds.top + std::max(0.0f, d - bounds.Width()));
        StrokeLine(a, b);
    }
}

status_t YDragger::ArchiveTarget(YMessage* into) const
{
    if (fTarget == nullptr || into == nullptr)
        return Y_BAD_VALUE;
    status_t status = fTarget->Archive(into, true);
    if (status != Y_OK)
        return status;
    const char* signature;
    // A signature the target wrote itself is kept; the application's is added only when there is
    // none.
    if (into->FindString("add_on", &signature) != Y_OK && yeb_app != nullptr)
        into->AddString("add_on", yeb_app->Signature());
    return Y_OK;
}

void YDragger::MouseDown(YPoint where)
{
    if (fTarget == nullptr || Window() == nullptr)
        return;
    // These values stand when there is no current message or it lacks the fields, and they lead to
    // a drag.
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON, modifiers = 0;
    if (YMessage* current = Window()->CurrentMessage()) {
        current->FindInt32("buttons", &buttons);
        current->FindInt32("modifiers", &modifiers);
    }
    if ((buttons & Y_SECONDARY_MOUSE_BUTTON) || (modifiers & Y_CONTROL_KEY)) {
        ShowMenu(ConvertToScreen(where));
        return;
    }
    YMessage archive;
    if (ArchiveTarget(&archive) != Y_OK)
        return;
    // The target's bounds go through screen coordinates into this view's own, since the two views
    // may lie in different places.
    YRect rect = ConvertFromScreen(fTarget->ConvertToScreen(fTarget->Bounds()));
    DragMessage(&archive, rect);
}

void YDragger::ShowMenu(YPoint screenWhere)
{
    YPopUpMenu menu("replicant", false, false);
    std::string about = "About " + ClassOf(fTarget);
    menu.AddItem(new YMenuItem(about.c_str(), new YMessage(Y_ABOUT_REQUESTED)));
    YShelf* shelf = ShelfOf(fTarget);
    if (shelf != nullptr) {
        menu.AddSeparatorItem();
        menu.AddItem(new YMenuItem("Remove Replicant", new YMessage(kRemoveReplicant)));
    }
    YMenuItem* chosen = menu.Go(screenWhere, false, true);
    if (chosen == nullptr)
        return;
    if (chosen->Command() == Y_ABOUT_REQUESTED && fTarget->Window() != nullptr) {
        fTarget->Window()->PostMessage(Y_ABOUT_REQUESTED, fTarget);
    } else if (chosen->Command() == kRemoveReplicant && shelf != nullptr) {
        // Nothing may touch a member after this call, because the object may be gone.
        shelf->DeleteReplicant(fTarget);   // deletes this dragger too
    }
}
