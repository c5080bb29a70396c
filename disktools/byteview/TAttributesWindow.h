#pragma once
// The editor of one attribute of the file a probe window shows: its value
// as text by its type, changed and written back on OK.

#include "Window.h"
#include "YMessenger.h"

#include <ground/Types.h>

#include <string>
#include <vector>

namespace byteview {

enum : uint32 {
    M_OPEN_ATTRIBUTE = 148,
    // To the probe window: an editor closed ("editor" pointer as int64;
    // "save" bool with "name", "type" and "data" when its value is to be
    // written).
    M_EDITOR_CLOSED = 'ACls',
    // From the probe window, waiting for the answer: close as by the close
    // box; answered with "closed" bool and, when saving, "save", "data".
    M_ASK_CLOSE = 'AAsk',
    // From the probe window: close without saving.
    M_CLOSE_UNSAVED = 'ACnc',
    // From the probe window: come to the front; take the "title".
    M_EDITOR_ACTIVATE = 'AAct',
    M_EDITOR_TITLE = 'ATit',
};

// The value of an attribute of `type` as the editor shows it; false when the
// type has no editor or the value is too short for it.
bool ShowAttribute(uint32 type, const std::vector<uint8>& value, std::string* text);
// The text read back into a value of `type`; false when it cannot be read
// (a date the parser does not know).
bool ParseAttribute(uint32 type, const std::string& text, std::vector<uint8>* value);
// A type code as its four characters, the most significant first.
std::string TypeName(uint32 type);

}   // namespace byteview

class TAttributesWindow : public YWindow {
public:
    TAttributesWindow(YRect frame, const std::string& title, uint32 type, const std::string& name,
        std::vector<uint8> value, YMessenger probe, bool readOnly);
    ~TAttributesWindow() override;

    bool QuitRequested() override;
    void MessageReceived(YMessage* message) override;

    uint32 Type() const { return fType; }
    const std::string& Name() const { return fName; }

private:
    uint32 fType;
    std::string fName;
};
