#pragma once
// The Network preferences' message codes and names.

#include "ground/Types.h"

inline constexpr char kNetworkSignature[] = "application/x-vnd.Yeb-NETC";
inline constexpr char kNetServerSignature[] = "application/x-vnd.Yeb-NETS";

// The main window's commands.
enum : uint32 {
    kAddInterface = 1,
    kDeleteInterface = 3,
    kModifyInterface = 7,
    kSaveCommand = 11,
    kRestartNetworking = 12,
    kCancelCommand = 13,
    kDomainName = 29,
    kPrimaryServer = 30,
    kSecondaryServer = 31,
    kEnableFtp = 32,
    kUserName = 33,
    kPasswordCommand = 34,
    kEnableTelnet = 35,
    kHostName = 36,
    kRouter = 37,
    kEnableAppleTalk = 56,
    kBackupCommand = 57,
    kRestoreCommand = 58,
    kDeleteConfigurations = 59,
    kRevertCommand = 60,
    kEnableIpForwarding = 61,
    kDisableDns = 62,
};

// The list chooser's codes.
enum : uint32 {
    kChooserInvoked = 0x1000,
    kChooserAdd = 0x1001,
    kChooserCancel = 0x1002,
};

// The password dialog's codes.
enum : uint32 {
    kPasswordOK = 0x1000,
    kPasswordCancel = 0x1001,
    kPasswordField = 0x1002,
    kConfirmField = 0x1003,
};

// The interface editor's codes.
enum : uint32 {
    kEditorAddress = 0x1000,
    kEditorNetmask = 0x1001,
    kEditorSet = 0x1002,
    kEditorCancel = 0x1003,
    kEditorDevice = 0x1004,
};

// The backup windows' codes.
enum : uint32 {
    kBackupInvoked = 0x1000,
    kBackupButton = 0x1001,
    kBackupCancel = 0x1002,
    kDeleteButton = 0x1003,
    kDeleteDone = 0x1004,
    kBackupNameEntered = 0x1005,
    kBackupSelected = 0x1006,
    kBackupNameModified = 0x1007,
};

// The key bytes the filters look at.
enum : int {
    kEscapeByte = 27,
    kDeleteByte = 127,
};

// Flags of every dialog of the program.
#define NET_DIALOG_FLAGS (Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE)
