/*
 * Converts between run-length encoded Life text and live cells. The reader moves a cursor from (0,
 * 0): b and o runs advance it to the right, $ runs move it down and back to column 0. The writer
 * scans one grid copy row by row and puts out only what is needed to reach each live cell.
 */
#include "Rle.h"

#include "LifeGrid.h"

#include <cctype>

// Cells are added to what the set already holds, and those read before an error stay in it.
bool life_read_rle(const std::string& text, LifeCells* cells, std::string* error)
{
    size_t pos = 0;
    bool header = false;
    int x = 0, y = 0;
    // Kept across lines, so a run length may be split by a line break: 1 ending one line and 2o
    // starting the next make twelve live cells.
    long count = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (!header) {
            // The stated size and rule are not read, so cells may lie outside that size.
            if (line.find('x') == std::string::npos || line.find('=') == std::string::npos) {
                *error = "missing \"x = ..., y = ...\" header";
                return false;
            }
            header = true;
            continue;
        }
        for (char c : line) {
            if (isdigit((unsigned char)c)) {
                count = count * 10 + (c - '0');
                // Tested after each digit, so count never exceeds 10,000,009 and cannot overflow.
                if (count > 1000000) {
                    *error = "run length too large";
                    return false;
                }
                continue;
            }
            long n = count == 0 ? 1 : count;
            count = 0;
            if (c == 'b') {
                x += int(n);
            } else if (c == 'o') {
                for (long i = 0; i < n; i++)
                    cells->insert({x++, y});
            } else if (c == '$') {
                y += int(n);
                x = 0;
            } else if (c == '!') {
                return true;
            } else if (!isspace((unsigned char)c)) {
                *error = std::string("unexpected character '") + c + "'";
                return false;
            }
        }
    }
    if (!header) {
        *error = "empty pattern";
        return false;
    }
    return true;
}

std::string life_write_rle(int copy)
{
    std::string out = "x = 1024, y = 748, rule = B3/S23:T1024,748\n";
    std::string line;
    // A token that would pass 70 characters moves whole to the next line.
    auto emit = [&](int n, char c) {
        std::string token = (n > 1 ? std::to_string(n) : std::string()) + c;
        if (line.size() + token.size() > 70) {
            out += line + "\n";
            line.clear();
        }
        line += token;
    };
    int lastRow = -1;
    for (int y = 0; y < kLifeRows; y++) {
        int lastAlive = -1;
        for (int x = 0; x < kLifeColumns; x++) {
            if (life_cell(copy, x, y))
                lastAlive = x;
        }
        if (lastAlive < 0)
            continue;
        // Rows between (and empty rows before the first) become $ runs.
        int gap = lastRow < 0 ? y : y - lastRow;
        // With rows 3 and 5 the first live ones, this gives 3$, then 2$.
        if (gap > 0)
            emit(gap, '$');
        lastRow = y;
        int x = 0;
        // Dead cells after the last live one are left out.
        while (x <= lastAlive) {
            bool alive = life_cell(copy, x, y);
            int run = 0;
            while (x <= lastAlive && life_cell(copy, x, y) == alive) {
                run++;
                x++;
            }
            emit(run, alive ? 'o' : 'b');
        }
    }
    emit(1, '!');
    out += line + "\n";
    return out;
}
