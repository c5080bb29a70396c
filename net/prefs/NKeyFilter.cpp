/*
 * Reads a key's byte as 0 to 255, leaving -1 free to mean none.
 */
#include "NKeyFilter.h"

#include "YMessage.h"

int KeyByte(YMessage* message)
{
    int8 byte = 0;
    if (message->FindInt8("byte", &byte) != Y_OK)
        return -1;
    return (uint8)byte;
}
