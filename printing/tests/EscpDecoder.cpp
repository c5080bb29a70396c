/*
 * Walks a byte stream once, keeping a position in 1/3600 inch, a unit, a line spacing and a
 * colour, and turns each raster into dots on the current page. Escapes change that state or are
 * skipped by their length, and a form feed closes the page. Raster rows come plain or through the
 * run-length unpacker, whose byte count tells the walk where the next command starts. The first
 * damage ends the walk: the error holds the reason and offset, and pages closed earlier stay in
 * the result.
 */
#include "EscpDecoder.h"

namespace escp_test {

// Appends to `out` without clearing it, and a failed call leaves what it had unpacked so far. A
// `want` of 0 also returns 0, so the caller has to tell that case from damage.
size_t unpack_rle(const uint8_t* data, size_t size, size_t want, std::vector<uint8_t>* out)
{
    size_t at = 0, made = 0;
    while (made < want) {
        if (at >= size)
            return 0;
        uint8_t header = data[at++];
        if (header < 128) {
            size_t count = size_t(header) + 1;
            if (at + count > size)
                return 0;
            out->insert(out->end(), data + at, data + at + count);
            at += count;
            made += count;
        } else {
            // ESC/P's run-length reads 128 as 129 repeats (TIFF's no-op).
            if (at >= size)
                return 0;
            // Header 254 gives 3 copies of the next byte, 255 gives 2.
            size_t count = 257 - size_t(header);
            out->insert(out->end(), count, data[at++]);
            made += count;
        }
    }
    // A run may not cross the end of the wanted bytes: with `want` 4, a run of 3 followed by
    // another of 3 makes 6 and counts as damage.
    return made == want ? at : 0;
}

Document decode(const std::string& text)
{
    Document document;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    Page page;
    int64_t unit = 10;          // 1/360 inch, in 1/3600
    int64_t lineSpacing = 600;  // 1/6 inch
    int64_t x = 0, y = 0;       // 1/3600 inch
    int color = 0;
    bool any = false;
    size_t at = 0;
    // Each read of parameters is preceded by this check, as `at` already stands past the command
    // byte.
    auto need = [&](size_t n) { return at + n <= size; };
    auto fail = [&](const std::string& why) {
        document.error = why + " at " + std::to_string(at);
        return document;
    };
    while (at < size) {
        uint8_t c = data[at++];
        // A form feed adds the page even when it has no dots. Unit, line spacing and colour carry
        // over to the next page.
        if (c == 0x0C) {
            document.commands.push_back("FF");
            document.pages.push_back(page);
            page = Page();
            x = y = 0;
            any = false;
            continue;
        }
        if (c == 0x0D) {
            x = 0;
            continue;
        }
        if (c == 0x0A) {
            y += lineSpacing;
            continue;
        }
        if (c != 0x1B)
            continue;
        if (!need(1))
            return fail("cut escape");
        uint8_t command = data[at++];
        switch (command) {
        case '@':
            document.commands.push_back("@");
            unit = 10;
            lineSpacing = 600;
            break;
        case 'S': case 'U': case 'r': case '+': case '3':
            if (!need(1))
                return fail("cut parameter");
            document.commands.push_back(std::string(1, char(command)));
            // The spacing comes in 1/360 inch for + and in 1/180 inch for 3, hence 10 and 20: ESC
            // + 24 gives 240, or 1/15 inch. S and U only have their parameter skipped.
            if (command == 'r')
                color = data[at];
            else if (command == '+')
                lineSpacing = int64_t(data[at]) * 10;
            else if (command == '3')
                lineSpacing = int64_t(data[at]) * 20;
            at++;
            break;
        case '$':
            if (!need(2))
                return fail("cut position");
            document.commands.push_back("$");
            // The low byte comes first: 0x2C 0x01 is 300, which at unit 10 makes x 3000, or 5/6
            // inch.
            x = int64_t(data[at] | data[at + 1] << 8) * unit;
            at += 2;
            break;
        case '\\':
            if (!need(2))
                return fail("cut position");
            // The cast to 16 signed bits lets the move go left: 0xFFFF is -1 unit.
            x += int64_t(int16_t(data[at] | data[at + 1] << 8)) * unit;
            at += 2;
            break;
        case '(': {
            if (!need(3))
                return fail("cut group");
            uint8_t kind = data[at];
            size_t length = size_t(data[at + 1] | data[at + 2] << 8);
            at += 3;
            if (!need(length))
                return fail("cut group data");
            const uint8_t* p = data + at;
            document.commands.push_back(std::string("(") + char(kind));
            // The unit is a count of 1/3600 inch, so 20 means 1/180 inch. It applies to later
            // moves only; x and y are already stored in absolute terms.
            if (kind == 'U' && length >= 1)
                unit = p[0];
            else if (kind == 'V' && length >= 2)
                y = int64_t(p[0] | p[1] << 8) * unit;
            else if (kind == 'v' && length >= 2)
                y += int64_t(int16_t(p[0] | p[1] << 8)) * unit;
            // The length alone moves the position on, so groups with no meaning here are passed
            // over whole.
            at += length;
            if (kind == 'R') {
                // Remote mode: two-letter commands until ESC 00 00 00.
                while (at < size) {
                    // The end mark has to be tested before a command is read, since both take four
                    // bytes and the mark would pass for a command name.
                    if (need(4) && data[at] == 0x1B && data[at + 1] == 0 && data[at + 2] == 0 && data[at + 3] == 0) {
                        at += 4;
                        break;
                    }
                    if (!need(4))
                        return fail("cut remote command");
                    document.commands.push_back(std::string(reinterpret_cast<const char*>(data + at), 2));
                    size_t n = size_t(data[at + 2] | data[at + 3] << 8);
                    at += 4 + n;
                }
            }
            break;
        }
        case '.': {
            if (!need(6))
                return fail("cut raster header");
            uint8_t compression = data[at], v = data[at + 1], h = data[at + 2], m = data[at + 3];
            int64_t dots = data[at + 4] | data[at + 5] << 8;
            at += 6;
            document.commands.push_back(".");
            // Rows are padded to whole bytes: 100 dots take 13.
            size_t rowBytes = size_t(dots + 7) / 8;
            std::vector<uint8_t> rows;
            if (compression == 0) {
                if (!need(rowBytes * m))
                    return fail("cut raster");
                rows.assign(data + at, data + at + rowBytes * m);
                at += rowBytes * m;
            } else if (compression == 1) {
                // All m rows are unpacked as one stream, so a run may go from one row into the
                // next. A result of 0 is damage only when bytes were wanted.
                size_t used = unpack_rle(data + at, size - at, rowBytes * m, &rows);
                if (used == 0 && rowBytes * m > 0)
                    return fail("bad run-length data");
                at += used;
            } else {
                return fail("compression " + std::to_string(compression));
            }
            // Both are divisors below.
            if (v == 0 || h == 0)
                return fail("zero raster unit");
            page.v = v;
            page.h = h;
            for (size_t r = 0; r < m; r++)
                for (int64_t d = 0; d < dots; d++)
                    if ((rows[r * rowBytes + size_t(d / 8)] >> (7 - d % 8)) & 1) {
                        // Positions become indexes in the raster's own grid: with v 20 and y 4740,
                        // the first row is 237. Bits run from the left, highest first, and a dot
                        // printed again in a later pass counts once in the set.
                        page.dots[color].insert({(y + int64_t(r) * v) / v, (x + d * h) / h});
                        any = true;
                    }
            // The next raster goes on to the right of this one; y stays until a move or a line
            // feed.
            x += dots * h;
            break;
        }
        case 0:
            // The tail of "leave remote mode" outside a block.
            at += need(2) ? 2 : 0;
            break;
        default:
            document.commands.push_back(std::string("?") + char(command));
            break;
        }
    }
    // A stream without a last form feed still yields its page, but only if it has dots, so that
    // commands after the final form feed make no empty page.
    if (any)
        document.pages.push_back(page);
    return document;
}

}   // namespace escp_test
