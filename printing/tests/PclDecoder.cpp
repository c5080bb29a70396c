/*
 * Reads a printer stream byte by byte and gathers raster rows into pages, noting each escape
 * command on the way. Resolution and compression mode are set by one command and used by those
 * that follow, so order matters. Row data is stored as it is or unpacked first, and its length is
 * stepped over so that no data byte is taken for an escape. Damage sets the error and ends the
 * reading, with the unfinished page left out when it lies inside a parameterised command.
 */
#include "PclDecoder.h"

#include <cctype>
#include <cstdlib>

namespace pcl_test {

// Counts whole bytes, so the width is a multiple of 8 and includes any padding dots.
size_t Page::Width() const
{
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size() * 8);
    return width;
}

bool unpack_bits(const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    size_t at = 0;
    while (at < size) {
        // Read as signed: 2 copies the next 3 bytes, 0xFE is -2 and repeats one byte 3 times, and
        // -128 does nothing.
        int8_t header = int8_t(data[at++]);
        if (header >= 0) {
            size_t count = size_t(header) + 1;
            if (at + count > size)
                return false;
            out->insert(out->end(), data + at, data + at + count);
            at += count;
        } else if (header != -128) {
            if (at >= size)
                return false;
            out->insert(out->end(), size_t(1 - header), data[at++]);
        }
    }
    return true;
}

Document decode(const std::string& bytes)
{
    Document document;
    Page page;
    bool started = false;
    int mode = 0;
    size_t cursorRow = 0;
    // A page without rows is dropped, so a reset at the start or one right after a form feed adds
    // none. The resolution outlives the page, and the compression mode is not touched either.
    auto end_page = [&] {
        if (!page.rows.empty())
            document.pages.push_back(page);
        int resolution = page.resolution;
        page = Page();
        page.resolution = resolution;
        cursorRow = 0;
    };
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    const size_t size = bytes.size();
    while (at < size) {
        uint8_t c = data[at++];
        if (c == '\f') {
            end_page();
            continue;
        }
        if (c != 0x1B)
            continue;   // text and controls are not raster
        if (at >= size) {
            document.error = "escape at the end";
            break;
        }
        uint8_t kind = data[at++];
        // A second byte from ! to / opens a command with a group and parameters; anything else is
        // a complete two-byte escape.
        if (kind < '!' || kind > '/') {
            std::string command(1, char(kind));
            document.commands.push_back(command);
            if (kind == 'E')
                end_page();
            continue;
        }
        if (at >= size) {
            document.error = "cut escape";
            break;
        }
        uint8_t group = data[at++];
        // Parameters: value then a letter; lower case goes on with the group.
        for (;;) {
            // One escape may carry several commands: in ESC*b2m40W, the small m keeps kind and
            // group for 40W, and the capital W ends it.
            size_t start = at;
            while (at < size && (isdigit(data[at]) || data[at] == '-' || data[at] == '+' || data[at] == '.'))
                at++;
            if (at >= size) {
                document.error = "cut parameter";
                return document;
            }
            std::string text = bytes.substr(start, at - start);
            // A missing number counts as 0, and a fraction is cut off: 7.5 gives 7.
            long value = text.empty() ? 0 : strtol(text.c_str(), nullptr, 10);
            uint8_t letter = data[at++];
            uint8_t upper = uint8_t(toupper(letter));
            // Commands are noted with a capital letter, so the combined 2m above reads "*b2M",
            // just as if sent alone.
            document.commands.push_back(std::string(1, char(kind)) + char(group) + text + char(upper));
            if (kind == '*' && group == 't' && upper == 'R')
                page.resolution = int(value);
            else if (kind == '*' && group == 'r' && upper == 'A')
                started = true;
            else if (kind == '*' && group == 'r' && (upper == 'B' || upper == 'C'))
                started = false;
            else if (kind == '*' && group == 'p' && upper == 'Y')
                cursorRow = size_t(std::max(0L, value));
            else if (kind == '*' && group == 'b' && upper == 'M')
                mode = int(value);
            else if (kind == '*' && group == 'b' && upper == 'Y') {
                // Blank rows are empty vectors, which read as white at every dot and still count
                // in the page's height.
                page.rows.resize(page.rows.size() + size_t(std::max(0L, value)));
            } else if (kind == '*' && group == 'b' && upper == 'W') {
                // The sign is checked before the cast, which would turn a negative value into a
                // huge size.
                if (value < 0 || at + size_t(value) > size) {
                    document.error = "raster data cut";
                    return document;
                }
                std::vector<uint8_t> row;
                if (mode == 0) {
                    row.assign(data + at, data + at + value);
                } else if (mode == 2) {
                    if (!unpack_bits(data + at, size_t(value), &row)) {
                        document.error = "bad PackBits";
                        return document;
                    }
                } else {
                    document.error = "compression mode " + std::to_string(mode);
                    return document;
                }
                at += size_t(value);
                (void)started;
                (void)cursorRow;
                // Rows keep their own lengths, so a short one is white to the right of its end.
                page.rows.push_back(row);
            }
            if (!islower(letter))
                break;
        }
    }
    // The last page needs no form feed or reset after it.
    end_page();
    return document;
}

}   // namespace pcl_test
