#pragma once
// The mailbox mini icons the file manager's library exports: 16 x 16
// pixels of the 8-bit system palette (colour space 4), 255 transparent.
// kMailboxFullMiniIcon is the mailbox with new mail (a red flag up).

#include <ground/Types.h>

inline constexpr int32 kMailboxIconSize = 16;
extern const uint8 kMailboxMiniIcon[16 * 16];
extern const uint8 kMailboxFullMiniIcon[16 * 16];
