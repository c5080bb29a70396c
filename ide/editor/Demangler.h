#pragma once
// Turns a symbol of the tools' length-prefixed mangling scheme back into the
// text of its declaration (foo__3BarFic becomes Bar::foo(int,char)). A
// symbol it cannot decode comes back unchanged (after a skipped prefix).
// No state is kept between calls; calls on several threads are safe.

#include <ground/Types.h>

// The bounded output of the demangler: writes what fits, always leaving
// room for the terminator.
struct DemangleOutput {
    char* write;
    int32 free;   // bytes still free, not counting the terminator

    DemangleOutput(char* buffer, int32 length)
        : write(buffer), free(length > 0 ? length - 1 : 0), fValid(length > 0)
    {
    }
    void Put(char c);
    void Put(const char* text);
    void Terminate();

private:
    bool fValid;
};

void DemangleSymbol(const char* symbol, char* buffer, int32 bufferLength);
