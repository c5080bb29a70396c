#pragma once
// The host side of editor add-ons: shared images in "plugins/Editor_add_ons"
// beside the application that export "perform_edit" and change a text
// through a VTextAddOn. Everything an add-on changes through the object is
// one undo step, "Addon Action". The virtual operations keep the slot order
// add-ons are built against.

#include <ground/Types.h>

#include <string>
#include <vector>

class VIDETextView;
class YWindow;
struct entry_ref;

class VTextAddOn {
public:
    // ref: the window's file, or none for an untitled window.
    VTextAddOn(VIDETextView* view, YWindow* window = nullptr, const entry_ref* ref = nullptr);
    virtual ~VTextAddOn();                                       // 0
    virtual const char* Text();                                  // 1
    virtual int32 TextLength();                                  // 2
    virtual void GetSelection(int32* start, int32* end);         // 3
    virtual void Select(int32 start, int32 end);                 // 4
    virtual void Delete();                                       // 5
    virtual void Insert(const char* text);                       // 6
    virtual void Insert(const char* text, int32 length);         // 7
    virtual YWindow* Window();                                   // 8
    virtual status_t GetRef(entry_ref* ref);                     // 9
    virtual bool IsEditable();                                   // 10

private:
    VIDETextView* fView;
    YWindow* fWindow;
    const entry_ref* fRef;
};

extern "C" {
typedef status_t (*perform_edit_func)(VTextAddOn* addOn);
}

struct edit_add_on {
    image_id image;
    perform_edit_func entry;
    char name[256];
};

// The class-wide list of the text windows' add-ons.
class VEditorAddOns {
public:
    // Loads every add-on of applicationFolder/plugins/Editor_add_ons.
    static status_t LoadEditorAddOns(const char* applicationFolder);
    static void UnloadEditorAddOns();
    static const std::vector<edit_add_on>& AddOns();
    // Runs the add-on of that image on the view; -1 when none has it.
    static status_t RunEditorAddOn(image_id image, VIDETextView* view, YWindow* window = nullptr,
        const entry_ref* ref = nullptr);
};
