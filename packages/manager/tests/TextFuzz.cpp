// Fuzzes the store client's readers of outside text that need no socket:
// HTTP dates, the tag stripper, the file line reader and download names.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "manager/DownloadManager.h"
#include "manager/HTConnection.h"
#include "manager/StoreProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    ParseHTTPDate(text.c_str());
    // The output never grows: a buffer as large as the input is enough.
    std::string out(text.size() + 1, '\0');
    StripHTML(out.data(), text.c_str(), size > 0 && (data[0] & 1));
    DownloadFileName(text.c_str());
    EncodedLength(text.c_str());
    if (FILE* f = fmemopen((void*)data, size, "r")) {
        char line[16];
        while (ReadStreamLine(f, line, sizeof line) >= 0) {
            if (strlen(line) >= sizeof line)
                abort();
        }
        fclose(f);
    }
    return 0;
}
