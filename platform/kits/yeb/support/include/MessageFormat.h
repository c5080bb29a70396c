#pragma once
// The flattened form of a YMessage, version 1. Settings files, clipboards,
// archives, records and cross-team deliveries store it, so it never changes
// silently: a new layout gets a new version number and readers keep reading
// the old one.
//
// All numbers are little-endian. No padding anywhere.
//
//   header (kMessageHeaderSize = 60 bytes)
//     0  uint32 magic        kMessageMagic, the bytes "YMsg"
//     4  uint16 version      kMessageFormatVersion
//     6  uint16 headerSize   kMessageHeaderSize (a reader skips what it does not know)
//     8  uint32 totalSize    bytes of the whole flattened message, header included
//    12  uint32 what
//    16  uint32 fieldCount
//    20  uint32 flags        kMessage* below
//    24  int32  target       handler token the message is addressed to
//    28  int32  replyTeam    team of the return address, -1 none
//    32  int32  replyPort    port of the return address, -1 none
//    36  int32  replyTarget  handler token of the return address
//    40  uint32 replySerial  ties an answer to the send waiting for it
//    44  float  dropX, 48 float dropY, 52 float dropOffsetX, 56 float dropOffsetY
//
//   then fieldCount fields, each:
//     uint32 type            four-character type code
//     uint32 nameLength      bytes of the name including its NUL (1..kMaxNameLength)
//     uint8  fieldFlags      kFieldFixedSize
//     uint32 count           number of values, at least 1
//     uint32 dataSize        bytes of the data part
//     name                   nameLength bytes, the last one NUL, no other NUL
//     data
//       fixed size:    count values of dataSize / count bytes each
//                      (dataSize a non-zero multiple of count)
//       variable size: count times { uint32 size; size bytes }, filling
//                      dataSize exactly
//
// Readers check every length against the bytes that remain, refuse
// duplicate names, values of known fixed-size types with the wrong size, and
// 'CSTR' values that are not NUL-terminated, and require the fields to end
// exactly at totalSize.

#include "ground/Types.h"

namespace message_format {

constexpr uint32 kMessageMagic = 0x67734D59;   // "YMsg" in memory order
constexpr uint16 kMessageFormatVersion = 1;
constexpr uint32 kMessageHeaderSize = 60;
constexpr uint32 kFieldHeaderSize = 17;
constexpr uint32 kMaxNameLength = 255 + 1;
// Refuses absurd sizes from outside before allocating anything.
constexpr uint32 kMaxFlattenedSize = 0x7fffffff;

// Header flags.
constexpr uint32 kMessageDelivered = 0x0001;
constexpr uint32 kMessageSourceWaiting = 0x0002;   // the sender blocks for the answer
constexpr uint32 kMessageReplyRequired = 0x0004;   // this copy owes the automatic answer
constexpr uint32 kMessageReplyDone = 0x0008;       // answered (or handed on by a forward)
constexpr uint32 kMessageIsReply = 0x0010;
constexpr uint32 kMessageDropped = 0x0020;
constexpr uint32 kMessageHasReturnAddress = 0x0040;

// Field flags.
constexpr uint8 kFieldFixedSize = 0x01;

// Size of one value of a type that always has that size ('BOOL', the
// integers but 'UBYT', 'FLOT', 'DBLE', 'BPNT', 'RECT', 'RGBC', 'NREF'), or 0.
uint32 fixed_type_size(type_code type);

}   // namespace message_format
