// Makes the inkjet driver's resource file from its text description: the
// window and view archives ('ARCV') from the real kit classes, so that the
// driver builds exactly these views, and the pictures as Windows BMP files
// ('bits', 8 bits a pixel) and the 16 x 16 icon ('MICN') from a few
// drawing commands.
//
//   make_inkara_resources DESCRIPTION... OUTPUT
//
// Description lines (words; "quoted texts"; # starts a comment):
//   window NAME "TITLE" L T R B [feel=N] [flags=N]  ... end
//   view NAME L T R B                              ... end   (a view archive)
//   Inside both, one view a line (CODE: a number or 'ABCD'):
//     button NAME "LABEL" L T R B CODE      check NAME "LABEL" L T R B CODE
//     string NAME "TEXT" L T R B [right]    text NAME "LABEL" "TEXT" L T R B CODE DIVIDER
//     status NAME "LABEL" L T R B           plain NAME L T R B
//     radio NAME "LABEL" L T R B CODE       list NAME L T R B CODE (its selection message)
//     textview NAME L T R B                 box NAME "LABEL" L T R B {   ...   }
//     panel NAME L T R B {   ...   }  (a plain view holding views)
//     menu NAME "LABEL" L T R B DIVIDER ["TITLE"]  then  item "LABEL" CODE [marked] | separator  ... end
//       (the title shows while no item is marked; the name by default)
//   bitmap NAME W H ... end, icon NAME ... end (16 x 16, 'MICN') and
//   largeicon NAME ... end (32 x 32, 'ICON'), with
//     fill R G B | rect L T R B R G B | frame L T R B R G B | line X0 Y0 X1 Y1 R G B

#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "ControlLook.h"
#include "File.h"
#include "Font.h"
#include "ListView.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "Resources.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "YMessage.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Fail {
    std::string text;
};

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (isspace(uint8(line[i]))) {
            i++;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                throw Fail {"unterminated text: " + line};
            out.push_back(line.substr(i, end - i + 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !isspace(uint8(line[end])))
                end++;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

std::string text(const std::string& word)
{
    if (word.size() < 2 || word.front() != '"')
        throw Fail {"a quoted text expected: " + word};
    return word.substr(1, word.size() - 2);
}

float number(const std::string& word)
{
    try {
        return std::stof(word);
    } catch (...) {
        throw Fail {"a number expected: " + word};
    }
}

uint32 code(const std::string& word)
{
    if (word.size() == 6 && word.front() == '\'' && word.back() == '\'')
        return uint32(uint8(word[1])) << 24 | uint32(uint8(word[2])) << 16 | uint32(uint8(word[3])) << 8
            | uint8(word[4]);
    return uint32(number(word));
}

YRect rect(const std::vector<std::string>& w, size_t at)
{
    if (w.size() < at + 4)
        throw Fail {"a frame expected after " + w[0]};
    return YRect(number(w[at]), number(w[at + 1]), number(w[at + 2]), number(w[at + 3]));
}

class Reader {
public:
    explicit Reader(std::istream& in) : fIn(in) {}
    bool Next(std::vector<std::string>* w)
    {
        std::string line;
        while (std::getline(fIn, line)) {
            fLine++;
            *w = words(line);
            if (!w->empty())
                return true;
        }
        return false;
    }
    int Line() const { return fLine; }

private:
    std::istream& fIn;
    int fLine = 0;
};

const uint32 kControlFlags = Y_WILL_DRAW | Y_NAVIGABLE;

// Reads view lines into `parent` until "end" or "}".
void read_views(Reader& reader, YView* parent)
{
    std::vector<std::string> w;
    while (reader.Next(&w)) {
        const std::string& kind = w[0];
        if (kind == "end" || kind == "}")
            return;
        if (w.size() < 2)
            throw Fail {"a view needs a name"};
        const char* name = w[1].c_str();
        YView* view = nullptr;
        if (kind == "button") {
            view = new YButton(rect(w, 3), name, text(w[2]).c_str(), new YMessage(code(w.at(7))));
        } else if (kind == "check") {
            view = new YCheckBox(rect(w, 3), name, text(w[2]).c_str(), new YMessage(code(w.at(7))));
        } else if (kind == "string") {
            auto* string = new YStringView(rect(w, 3), name, text(w[2]).c_str());
            if (w.size() > 7 && w[7] == "right")
                string->SetAlignment(Y_ALIGN_RIGHT);
            view = string;
        } else if (kind == "text") {
            auto* control = new YTextControl(rect(w, 4), name, text(w[2]).c_str(), text(w[3]).c_str(),
                new YMessage(code(w.at(8))));
            control->SetDivider(number(w.at(9)));
            view = control;
        } else if (kind == "status") {
            view = new YStatusBar(rect(w, 3), name, text(w[2]).c_str(), nullptr);
        } else if (kind == "radio") {
            view = new YRadioButton(rect(w, 3), name, text(w[2]).c_str(), new YMessage(code(w.at(7))));
        } else if (kind == "list") {
            auto* list = new YListView(rect(w, 2), name);
            list->SetSelectionMessage(new YMessage(code(w.at(6))));
            view = list;
        } else if (kind == "textview") {
            YRect frame = rect(w, 2);
            view = new YTextView(frame, name, YRect(3, 3, frame.Width() - 3, frame.Height() - 3),
                Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        } else if (kind == "menu") {
            auto* menu = new YPopUpMenu(w.size() > 8 ? text(w[8]).c_str() : name);
            std::vector<std::string> item;
            for (;;) {
                if (!reader.Next(&item))
                    throw Fail {"missing end of menu " + w[1]};
                if (item[0] == "end")
                    break;
                if (item[0] == "separator") {
                    menu->AddSeparatorItem();
                } else if (item[0] == "item") {
                    auto* entry = new YMenuItem(text(item.at(1)).c_str(), new YMessage(code(item.at(2))));
                    menu->AddItem(entry);
                    if (item.size() > 3 && item[3] == "marked")
                        entry->SetMarked(true);
                } else {
                    throw Fail {"unknown menu line " + item[0]};
                }
            }
            auto* field = new YMenuField(rect(w, 3), name, text(w[2]).c_str(), menu);
            field->SetDivider(number(w.at(7)));
            view = field;
        } else if (kind == "plain") {
            view = new YView(rect(w, 2), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        } else if (kind == "panel") {
            view = new YView(rect(w, 2), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
            view->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
            read_views(reader, view);
        } else if (kind == "box") {
            auto* box = new YBox(rect(w, 3), name);
            box->SetLabel(text(w[2]).c_str());
            read_views(reader, box);
            view = box;
        } else {
            throw Fail {"unknown view kind " + kind};
        }
        parent->AddChild(view);
    }
    throw Fail {"missing end"};
}

std::string flatten(const YMessage& message)
{
    std::string bytes(size_t(message.FlattenedSize()), '\0');
    if (message.Flatten(bytes.data(), ssize_t(bytes.size())) != Y_OK)
        throw Fail {"cannot flatten an archive"};
    return bytes;
}

float plain_height()
{
    font_height height;
    yeb_plain_font->GetHeight(&height);
    return height.ascent + height.descent;
}

// A top view filling the window in the panel colour, holding the window's views.
std::string window_archive(Reader& reader, const std::vector<std::string>& w)
{
    YRect frame = rect(w, 3);
    int32 feel = Y_NORMAL_WINDOW_FEEL;
    int32 flags = Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE;
    for (size_t i = 7; i < w.size(); i++) {
        if (w[i].rfind("feel=", 0) == 0)
            feel = int32(number(w[i].substr(5)));
        else if (w[i].rfind("flags=", 0) == 0)
            flags = int32(number(w[i].substr(6)));
    }
    YView background(YRect(0, 0, frame.Width(), frame.Height()), "background", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    background.SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    read_views(reader, &background);
    YMessage archive;
    archive.AddString("class", "YWindow");
    archive.AddRect("_frame", frame);
    archive.AddString("_title", text(w[2]).c_str());
    archive.AddInt32("_wlook", Y_TITLED_WINDOW_LOOK);
    archive.AddInt32("_wfeel", feel);
    archive.AddInt32("_flags", flags);
    archive.AddInt32("_wspace", int32(Y_CURRENT_WORKSPACE));
    archive.AddFloat("designfsize", plain_height());
    YMessage view;
    if (background.Archive(&view, true) != Y_OK)
        throw Fail {"cannot archive " + w[1]};
    archive.AddMessage("_views", &view);
    return flatten(archive);
}

std::string view_archive(Reader& reader, const std::vector<std::string>& w)
{
    YView top(rect(w, 2), w.at(1).c_str(), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    top.SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    read_views(reader, &top);
    YMessage archive;
    if (top.Archive(&archive, true) != Y_OK)
        throw Fail {"cannot archive " + w[1]};
    archive.AddFloat("designfsize", plain_height());
    return flatten(archive);
}

struct Canvas {
    int32 width, height;
    std::vector<rgb_color> pixels;
    void Set(int32 x, int32 y, rgb_color c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
};

rgb_color colour(const std::vector<std::string>& w, size_t at)
{
    if (w.size() < at + 3)
        throw Fail {"a colour expected after " + w[0]};
    return make_color(uint8(number(w[at])), uint8(number(w[at + 1])), uint8(number(w[at + 2])));
}

Canvas draw(Reader& reader, int32 width, int32 height)
{
    Canvas canvas {width, height, std::vector<rgb_color>(size_t(width) * size_t(height), make_color(255, 255, 255))};
    std::vector<std::string> w;
    while (reader.Next(&w)) {
        if (w[0] == "end")
            return canvas;
        if (w[0] == "fill") {
            rgb_color c = colour(w, 1);
            for (auto& p : canvas.pixels)
                p = c;
        } else if (w[0] == "rect" || w[0] == "frame") {
            YRect r = rect(w, 1);
            rgb_color c = colour(w, 5);
            for (int32 y = int32(r.top); y <= int32(r.bottom); y++)
                for (int32 x = int32(r.left); x <= int32(r.right); x++)
                    if (w[0] == "rect" || y == int32(r.top) || y == int32(r.bottom) || x == int32(r.left)
                        || x == int32(r.right))
                        canvas.Set(x, y, c);
        } else if (w[0] == "line") {
            YRect r = rect(w, 1);
            rgb_color c = colour(w, 5);
            int32 steps = int32(std::max(std::abs(r.right - r.left), std::abs(r.bottom - r.top)));
            for (int32 i = 0; i <= steps; i++) {
                float t = steps > 0 ? float(i) / float(steps) : 0;
                canvas.Set(int32(r.left + (r.right - r.left) * t + 0.5f), int32(r.top + (r.bottom - r.top) * t + 0.5f), c);
            }
        } else {
            throw Fail {"unknown drawing command " + w[0]};
        }
    }
    throw Fail {"missing end"};
}

void put16(std::string& s, size_t at, uint32 v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8 & 0xFF);
}

void put32(std::string& s, size_t at, uint32 v)
{
    for (int i = 0; i < 4; i++)
        s[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
}

// An 8-bit BMP whose palette is the canvas's colours.
std::string bmp(const Canvas& canvas)
{
    std::vector<rgb_color> palette;
    std::vector<uint8> indexes;
    for (const rgb_color& c : canvas.pixels) {
        size_t i = 0;
        while (i < palette.size() && !(palette[i].red == c.red && palette[i].green == c.green && palette[i].blue == c.blue))
            i++;
        if (i == palette.size()) {
            if (palette.size() == 256)
                throw Fail {"more than 256 colours in a picture"};
            palette.push_back(c);
        }
        indexes.push_back(uint8(i));
    }
    size_t rowBytes = (size_t(canvas.width) + 3) / 4 * 4;
    size_t offset = 54 + palette.size() * 4;
    std::string out(offset + rowBytes * size_t(canvas.height), '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, uint32(out.size()));
    put32(out, 10, uint32(offset));
    put32(out, 14, 40);
    put32(out, 18, uint32(canvas.width));
    put32(out, 22, uint32(canvas.height));
    put16(out, 26, 1);
    put16(out, 28, 8);
    put32(out, 34, uint32(rowBytes * size_t(canvas.height)));
    put32(out, 46, uint32(palette.size()));
    put16(out, 50, uint32(palette.size()));
    for (size_t i = 0; i < palette.size(); i++) {
        out[54 + i * 4] = char(palette[i].blue);
        out[54 + i * 4 + 1] = char(palette[i].green);
        out[54 + i * 4 + 2] = char(palette[i].red);
    }
    for (int32 y = 0; y < canvas.height; y++)
        for (int32 x = 0; x < canvas.width; x++)
            out[offset + rowBytes * size_t(canvas.height - 1 - y) + size_t(x)]
                = char(indexes[size_t(y) * size_t(canvas.width) + size_t(x)]);
    return out;
}

struct Item {
    type_code type;
    std::string name, bytes;
};

// The items of one description file; false (and said) when it is wrong.
bool read_description(const char* path, std::vector<Item>* into)
{
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "make_inkara_resources: cannot read %s\n", path);
        return false;
    }
    Reader reader(in);
    std::vector<Item>& items = *into;
    try {
        std::vector<std::string> w;
        while (reader.Next(&w)) {
            if (w[0] == "window") {
                items.push_back({'ARCV', w.at(1), window_archive(reader, w)});
            } else if (w[0] == "view") {
                items.push_back({'ARCV', w.at(1), view_archive(reader, w)});
            } else if (w[0] == "bitmap") {
                Canvas canvas = draw(reader, int32(number(w.at(2))), int32(number(w.at(3))));
                items.push_back({'bits', w[1], bmp(canvas)});
            } else if (w[0] == "icon" || w[0] == "largeicon") {
                // Magenta is the transparent colour.
                const int32 size = w[0] == "icon" ? 16 : 32;
                Canvas canvas = draw(reader, size, size);
                std::string bytes;
                for (const rgb_color& c : canvas.pixels)
                    bytes += char(c.red == 255 && c.green == 0 && c.blue == 255 ? Y_TRANSPARENT_MAGIC_CMAP8
                                                                                 : index_for_color(c));
                items.push_back({type_code(size == 16 ? 'MICN' : 'ICON'), w.at(1), bytes});
            } else {
                throw Fail {"unknown item " + w[0]};
            }
        }
    } catch (const Fail& fail) {
        fprintf(stderr, "%s:%d: %s\n", path, reader.Line(), fail.text.c_str());
        return false;
    } catch (const std::out_of_range&) {
        fprintf(stderr, "%s:%d: a word is missing\n", path, reader.Line());
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: make_inkara_resources DESCRIPTION... OUTPUT\n");
        return 2;
    }
    std::vector<Item> items;
    for (int i = 1; i < argc - 1; i++)
        if (!read_description(argv[i], &items))
            return 1;
    const char* output = argv[argc - 1];
    YFile file(output, Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    YResources resources(&file, true);
    int32 id = 1;
    for (const Item& item : items) {
        if (resources.AddResource(item.type, id++, item.bytes.data(), item.bytes.size(), item.name.c_str()) != Y_OK) {
            fprintf(stderr, "make_inkara_resources: cannot add %s\n", item.name.c_str());
            return 1;
        }
    }
    if (file.InitCheck() != Y_OK || resources.Sync() != Y_OK) {
        fprintf(stderr, "make_inkara_resources: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
