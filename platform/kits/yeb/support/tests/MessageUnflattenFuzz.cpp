// Feeds arbitrary bytes to YMessage::Unflatten and reads back whatever it
// accepted: any crash or over-read is a bug.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "YMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reads past the end are caught.
    std::vector<char> bytes(data, data + size);
    YMessage message;
    if (message.Unflatten(bytes.data(), bytes.size()) != Y_OK)
        return 0;
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
        for (int32 j = 0; j < count; j++) {
            const void* item;
            ssize_t length;
            message.FindData(name, type, j, &item, &length);
            if (type == Y_MESSAGE_TYPE) {
                YMessage inner;
                message.FindMessage(name, j, &inner);
            }
            const char* text;
            if (type == Y_STRING_TYPE)
                message.FindString(name, j, &text);
        }
    }
    std::vector<char> again(message.FlattenedSize());
    message.Flatten(again.data(), again.size());
    return 0;
}
