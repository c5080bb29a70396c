// Feeds arbitrary bytes to the demangler: it must never read past the symbol
// or write past the buffer.
#include "Demangler.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string symbol(reinterpret_cast<const char*>(data), size);
    symbol = symbol.c_str();   // up to the first NUL, as a C string
    char small[16];
    char large[512];
    DemangleSymbol(symbol.c_str(), small, sizeof small);
    DemangleSymbol(symbol.c_str(), large, sizeof large);
    return 0;
}
