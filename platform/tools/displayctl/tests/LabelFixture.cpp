// A program for the displayctl tests: one window "Labels" with each kind of
// labelled view of the kit twice, "fits-KIND" wide enough for its label and
// "cut-KIND" too narrow for it (a string view sized for the plain font and
// then drawn bold among them), and low buttons.
//
//   displayctl_label_fixture

#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "Font.h"
#include "Menu.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "RadioButton.h"
#include "Slider.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TabView.h"
#include "TextControl.h"
#include "Window.h"
#include "YApplication.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr const char* kLabel = "A rather wide label";

// A pop-up menu whose marked item is `item`.
YMenu* PopUp(const char* item)
{
    auto* menu = new YMenu("choice");
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    menu->AddItem(new YMenuItem(item, nullptr));
    menu->ItemAt(0)->SetMarked(true);
    return menu;
}

class LabelWindow : public YWindow {
public:
    LabelWindow()
        : YWindow(YRect(40, 40, 519, 399), "Labels", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE)
    {
        auto* back = new YView(Bounds(), "back", Y_FOLLOW_ALL, Y_WILL_DRAW);
        back->SetViewColor(make_color(219, 219, 219));
        AddChild(back);
        // Each kind made in a frame, once 300 wide and once 40.
        const std::function<YView*(YRect, const std::string&)> kinds[] = {
            [](YRect r, const std::string& n) { return new YButton(r, n.c_str(), kLabel, nullptr); },
            [](YRect r, const std::string& n) { return new YCheckBox(r, n.c_str(), kLabel, nullptr); },
            [](YRect r, const std::string& n) { return new YRadioButton(r, n.c_str(), kLabel, nullptr); },
            [](YRect r, const std::string& n) {
                auto* field = new YTextControl(r, n.c_str(), kLabel, "", nullptr);
                field->SetDivider(r.Width() > 100 ? 150 : 20);
                return field;
            },
            [](YRect r, const std::string& n) { return new YStringView(r, n.c_str(), kLabel); },
            [](YRect r, const std::string& n) {
                // Sized for the plain font; the bold one is wider.
                float plain = std::ceil(yeb_plain_font->StringWidth("Find:"));
                auto* string = new YStringView(
                    YRect(r.left, r.top, r.left + (r.Width() > 100 ? r.Width() : plain), r.bottom), n.c_str(), "Find:");
                string->SetFont(yeb_bold_font);
                return string;
            },
            [](YRect r, const std::string& n) {
                auto* field = new YMenuField(r, n.c_str(), kLabel, PopUp("Short"));
                field->SetDivider(r.Width() > 100 ? 150 : 20);
                return field;
            },
            [](YRect r, const std::string& n) {
                // The label fits; the marked item does not, in a narrow field.
                float width = r.Width() > 100 ? r.Width() : 110;
                auto* field = new YMenuField(YRect(r.left, r.top, r.left + width, r.bottom), n.c_str(), "Out:",
                    PopUp("An item wider than its field"));
                field->SetDivider(40);
                return field;
            },
            [](YRect r, const std::string& n) {
                auto* box = new YBox(r, n.c_str());
                box->SetLabel(kLabel);
                return box;
            },
            [](YRect r, const std::string& n) {
                return new YSlider(YRect(r.left, r.top, r.right, r.top + 40), n.c_str(), kLabel, nullptr, 0, 10);
            },
            [](YRect r, const std::string& n) { return new YStatusBar(r, n.c_str(), kLabel); },
        };
        const char* names[] = {"button", "checkbox", "radio", "textcontrol", "stringview", "boldstring",
            "menufield", "menuitem", "box", "slider", "statusbar"};
        float y = 8;
        for (size_t i = 0; i < std::size(kinds); i++) {
            float height = i == 9 ? 40 : 24;
            back->AddChild(kinds[i](YRect(8, y, 308, y + height - 4), std::string("fits-") + names[i]));
            back->AddChild(kinds[i](YRect(320, y, 360, y + height - 4), std::string("cut-") + names[i]));
            y += height + 2;
        }
        // Too low for the default button's ring and the label: all bevel,
        // which holds the label in 16 pixels but not in 12.
        back->AddChild(new YButton(YRect(320, y, 380, y + 15), "fits-lowbutton", "Low", nullptr));
        back->AddChild(new YButton(YRect(8, y, 308, y + 11), "cut-lowbutton", "Low", nullptr));
    }
};

class LabelApp : public YApplication {
public:
    LabelApp() : YApplication("application/x-vnd.verdan-displayctl-label-fixture") {}
    void ReadyToRun() override { (new LabelWindow)->Show(); }
};

}   // namespace

int main()
{
    LabelApp app;
    app.Run();
    return 0;
}
