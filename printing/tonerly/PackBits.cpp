/*
 * Compresses one raster row into PackBits records, each led by a count byte. compress_row feeds
 * the row piecewise to pack_chunk, which looks for runs of equal bytes and holds short ones back
 * until it knows whether they leave as pairs or as one literal. No state passes from one chunk to
 * the next.
 */
#include "PackBits.h"

#include <algorithm>

namespace tonerly {

namespace {

enum class Pending { None, Literal, Pairs };

size_t pack_chunk(const uint8* chunk, size_t size, uint8* out)
{
    size_t written = 0;
    Pending state = Pending::None;
    size_t start = 0;    // where the pending bytes begin
    size_t length = 0;   // how many are pending
    auto flush_literal = [&] {
        out[written++] = uint8(length - 1);
        std::copy(chunk + start, chunk + start + length, out + written);
        written += length;
    };
    auto flush_pairs = [&] {
        for (size_t i = 0; i < length; i += 2) {
            out[written++] = 0xFF;
            out[written++] = chunk[start + i];
        }
    };
    size_t at = 0;
    while (at < size) {
        size_t run = 1;
        while (at + run < size && chunk[at + run] == chunk[at])
            run++;
        if (run >= 3) {
            if (state == Pending::Literal)
                flush_literal();
            else if (state == Pending::Pairs)
                flush_pairs();
            state = Pending::None;
            // The count is a negative signed byte: four equal bytes 5 5 5 5 leave as 0xFD 5.
            out[written++] = uint8(1 - int(run));
            out[written++] = chunk[at];
        } else if (state == Pending::None) {
            start = at;
            length = run;
            state = run == 1 ? Pending::Literal : Pending::Pairs;
        } else if (state == Pending::Literal) {
            length += run;
        } else if (run == 1) {
            // For example 7 7 4 4 9 leaves as 04 07 07 04 04 09.
            length += 1;   // the pairs become one literal
            state = Pending::Literal;
        } else {
            length += 2;
        }
        at += run;
    }
    if (state == Pending::Literal)
        flush_literal();
    else if (state == Pending::Pairs)
        flush_pairs();
    return written;
}

}   // namespace

size_t compress_row(const uint8* row, size_t size, uint8* out)
{
    size_t written = 0;
    // With 127 the count bytes end at 126 for literals and 0x82 for repeats, clear of 0x80, which
    // PackBits reserves.
    for (size_t at = 0; at < size; at += 127)
        written += pack_chunk(row + at, std::min<size_t>(127, size - at), out + written);
    return written;
}

}   // namespace tonerly
