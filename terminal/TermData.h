#pragma once
// Terminal data messages: what 0, the bytes in the unnamed field "" of type
// 'UBYT'. The message kit stores 'UBYT' values one byte each, so the bytes
// travel as the field's values, in order; a single value of several bytes
// (as another sender may add it) is read as well.

#include "YMessage.h"
#include "ground/Types.h"

#include <string>

inline status_t add_term_data(YMessage* message, const void* bytes, size_t size)
{
    const uint8* data = static_cast<const uint8*>(bytes);
    if (size > 1 && message->AddData("", Y_UINT8_TYPE, data, ssize_t(size)) == Y_OK)
        return Y_OK;
    for (size_t i = 0; i < size; i++) {
        status_t status = message->AddData("", Y_UINT8_TYPE, data + i, 1);
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

inline YMessage* make_term_data(const void* bytes, size_t size)
{
    YMessage* message = new YMessage(uint32(0));
    add_term_data(message, bytes, size);
    return message;
}

// False when the message has no such field.
inline bool find_term_data(const YMessage* message, std::string* bytes)
{
    bytes->clear();
    type_code type;
    int32 count = 0;
    if (message->GetInfo("", &type, &count) != Y_OK || type != Y_UINT8_TYPE)
        return false;
    for (int32 i = 0; i < count; i++) {
        const void* data = nullptr;
        ssize_t size = 0;
        if (message->FindData("", Y_UINT8_TYPE, i, &data, &size) != Y_OK)
            break;
        bytes->append(static_cast<const char*>(data), size_t(size));
    }
    return true;
}
