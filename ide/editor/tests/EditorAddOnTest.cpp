/*
 * Loads the add-ons built for the tests and runs one of them on a text view. Images are found by
 * name in the list VEditorAddOns keeps, then run by their id. That list is shared by the whole
 * process, so each test loads the folder first and unloads it at the end.
 */
#include "VIDETextView.h"
#include "VTextAddOn.h"

#include "Entry.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AddOnFolder()
{
    return std::string(VERDAN_BINARY_DIR) + "/tests/ide_editor_addon_app";
}

// Gives -1 for a name not in the list, which the tests use to show that a file was left out.
image_id ImageNamed(const char* name)
{
    for (const edit_add_on& record : VEditorAddOns::AddOns()) {
        if (std::string(record.name) == name)
            return record.image;
    }
    return -1;
}

}  // namespace

TEST(EditorAddOns, OnlyImagesWithPerformEditAreListed)
{
    ASSERT_EQ(VEditorAddOns::LoadEditorAddOns(AddOnFolder().c_str()), 0);
    EXPECT_GE(ImageNamed("Bracketer"), 0);
    EXPECT_EQ(ImageNamed("NoEntry"), -1);
    EXPECT_EQ(ImageNamed("notes.txt"), -1);
    VEditorAddOns::UnloadEditorAddOns();
    EXPECT_TRUE(VEditorAddOns::AddOns().empty());
    EXPECT_NE(VEditorAddOns::LoadEditorAddOns("/no/such/folder"), 0);
}

TEST(EditorAddOns, EverythingAnAddOnChangesIsOneUndoStep)
{
    ASSERT_EQ(VEditorAddOns::LoadEditorAddOns(AddOnFolder().c_str()), 0);
    VIDETextView view;
    view.Insert("int x;", 6);
    // Forgets the setup insertion, so the single Undo below can only take back what the add-on
    // did.
    view.ClearUndo();
    // Offsets 4 to 5 cover just the x of "int x;".
    view.Select(4, 5);
    // Two insertions and a deletion: "int [x];" with the x removed -> "int [];"
    ASSERT_EQ(VEditorAddOns::RunEditorAddOn(ImageNamed("Bracketer"), &view), 0);
    EXPECT_STREQ(view.Text(), "int [];");
    VUndoItem undo, redo;
    view.UpdateUndoItems(&undo, &redo);
    EXPECT_TRUE(undo.enabled);
    EXPECT_NE(undo.label.find("Addon Action"), std::string::npos) << undo.label;
    view.Undo();
    EXPECT_STREQ(view.Text(), "int x;");
    // A locked view is read but never changed.
    view.MakeEditable(false);
    view.Select(4, 5);
    EXPECT_EQ(VEditorAddOns::RunEditorAddOn(ImageNamed("Bracketer"), &view), 1);
    EXPECT_STREQ(view.Text(), "int x;");
    // An id that belongs to no loaded image gives -1, distinct from the add-on's own answer of 1.
    EXPECT_EQ(VEditorAddOns::RunEditorAddOn(12345, &view), -1);
    VTextAddOn untitled(&view);
    entry_ref ref;
    EXPECT_EQ(untitled.GetRef(&ref), -1);
    VEditorAddOns::UnloadEditorAddOns();
}
