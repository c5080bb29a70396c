/*
 * Finds editor add-on images in a folder, keeps them in one process-wide list and runs a chosen
 * one on a text view. Loading keeps an image only if it exports the entry point. Running looks the
 * image up, wraps view, window and file in a short-lived object and calls the entry point between
 * the view's two undo-group calls. The wrapper forwards to the view and ignores changes while the
 * view is not editable.
 */
#include "VTextAddOn.h"

#include "VIDETextView.h"

#include "Entry.h"

#include <ground/Image.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

std::vector<edit_add_on>& List()
{
    static std::vector<edit_add_on> list;
    return list;
}

}  // namespace

VTextAddOn::VTextAddOn(VIDETextView* view, YWindow* window, const entry_ref* ref)
    : fView(view), fWindow(window), fRef(ref)
{
}

VTextAddOn::~VTextAddOn() = default;

const char* VTextAddOn::Text()
{
    return fView->Text();
}

int32 VTextAddOn::TextLength()
{
    return fView->TextLength();
}

void VTextAddOn::GetSelection(int32* start, int32* end)
{
    fView->GetSelection(start, end);
}

void VTextAddOn::Select(int32 start, int32 end)
{
    if (fView->IsEditable())
        fView->Select(start, end);
}

void VTextAddOn::Delete()
{
    if (fView->IsEditable())
        fView->DeleteWithUndo();
}

void VTextAddOn::Insert(const char* text)
{
    Insert(text, int32(std::strlen(text)));
}

void VTextAddOn::Insert(const char* text, int32 length)
{
    if (fView->IsEditable() && text != nullptr && length >= 0)
        fView->InsertWithUndo(text, length);
}

YWindow* VTextAddOn::Window()
{
    return fWindow;
}

status_t VTextAddOn::GetRef(entry_ref* ref)
{
    // Without a file the caller's ref is left untouched.
    if (fRef == nullptr)
        return -1;
    *ref = *fRef;
    return 0;
}

bool VTextAddOn::IsEditable()
{
    return fView->IsEditable();
}

status_t VEditorAddOns::LoadEditorAddOns(const char* applicationFolder)
{
    const std::string folder = std::string(applicationFolder) + "/plugins/Editor_add_ons";
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return -1;
    // Names are gathered first, so the directory is closed again before an image is loaded.
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir))
        names.push_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // lstat does not follow links, so a symbolic link is skipped just as folders are, "." and
        // ".." among them.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const image_id image = load_add_on(path.c_str());
        if (image < 0)
            continue;
        void* entry = nullptr;
        if (get_image_symbol(image, "perform_edit", Y_SYMBOL_TYPE_TEXT, &entry) != 0 || entry == nullptr) {
            unload_add_on(image);
            continue;
        }
        edit_add_on record{image, reinterpret_cast<perform_edit_func>(entry), {}};
        // The braces above zeroed the name, so copying at most 255 bytes leaves a final zero; a
        // longer name is cut.
        std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
        List().push_back(record);
    }
    return 0;
}

void VEditorAddOns::UnloadEditorAddOns()
{
    for (const edit_add_on& record : List())
        unload_add_on(record.image);
    // The records must go as well: their entry pointers lead into the images just unloaded.
    List().clear();
}

const std::vector<edit_add_on>& VEditorAddOns::AddOns()
{
    return List();
}

status_t VEditorAddOns::RunEditorAddOn(image_id image, VIDETextView* view, YWindow* window, const entry_ref* ref)
{
    for (const edit_add_on& record : List()) {
        if (record.image != image)
            continue;
        // The object lives only until this call returns, so an add-on must not keep the pointer.
        VTextAddOn addOn(view, window, ref);
        view->BeginAddOnUndo();
        const status_t status = record.entry(&addOn);
        view->EndAddOnUndo();
        return status;
    }
    return -1;
}
