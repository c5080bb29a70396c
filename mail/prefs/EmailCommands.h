#pragma once
// The E-mail preferences' message codes.

#include "ground/Types.h"

inline constexpr char kEmailSignature[] = "application/x-vnd.Yeb-mprf";
inline constexpr char kPostwickSignature[] = "application/x-vnd.Yeb-POST";

enum : uint32 {
    kSaveMessage = 0x80,
    kRevertMessage = 0x81,
    kCheckNowMessage = 0x82,
    kUserNameMessage = 0x83,
    kPasswordMessage = 0x84,
    kPopHostMessage = 0x85,
    kSmtpHostMessage = 0x86,
    kNeverMessage = 0x87,
    kWeekdaysMessage = 0x88,
    kEverydayMessage = 0x89,
    kContinuouslyMessage = 0x8a,
    kMinuteMessage = 0x8b,   // to 0x90: the six intervals
    kHourMessage = 0x91,     // "index": the hour; "which": 0 From, 1 To
    kHalfDayMessage = 0x92,  // "index": 0 or 1; "which"
    kFieldChanged = 0x93,
    kAlertMessage = 0x94,
    kBeepMessage = 0x95,
    kRealNameMessage = 0x96,
    kReplyToMessage = 0x97,
    kAutolaunchMessage = 0x98,
};
