/*
 * Gives the application and its windows one set of MIME strings and four-character message codes,
 * so that sender and receiver compile against the same values. The strings are inline constants,
 * so many sources can include the header without clashing definitions.
 */
#pragma once
// Pellam's signatures, types and message codes, in one place.

#include "ground/Types.h"

namespace pellam {

inline constexpr const char* kPellamSignature = "application/x-gvar-Pellam";
inline constexpr const char* kTransceiverSignature = "application/x-gvar-PwList";
inline constexpr const char* kPackageType = "application/x-gvar-UPkg";
inline constexpr const char* kRecordType = "application/x-gvar-IPkg";
inline constexpr const char* kDownloadType = "application/x-gvar-VDwn";
inline constexpr const char* kPartialType = "application/x-gvar-VPart";
inline constexpr const char* kTypeFamily = "application/x-gvar";

// Codes are matched against a message's what, so two that reach the same receiver must differ;
// equal ones in one switch would not compile.
enum : uint32 {
    // The application's routing.
    kMsgRegister = 'IReg',
    kMsgPackagesChanged = 'PDis',
    kMsgPackageNew = 'PNew',
    kMsgDownloads = 'Down',
    // The trailing space is the fourth character and part of the value.
    kMsgUrl = 'Url ',
    kMsgShowLog = 'SLog',
    kMsgReport = 'Rept',
    kMsgRelay = 'SDPa',
    // The main window's buttons.
    kMsgStore = 'Shop',
    kMsgManager = 'Mana',
    kMsgInstall = 'Inst',
    kMsgSettings = 'Sett',
    // The manager window.
    kMsgSelection = 'ISel',
    kMsgManageRegister = 'MReg',
    kMsgManageUpdate = 'MUpd',
    kMsgGetUpdate = 'GetU',
    kMsgTroll = 'MTro',
    kMsgRemove = 'MRmv',
    kMsgUninstall = 'MUni',
    kMsgBackup = 'BkTo',
    kMsgResetServices = 'RstS',
    kMsgLatestOnly = 'FDsp',
    kMsgManageSettings = 'MSet',
    kMsgColumn = 'CDsp',
    kMsgItemsChanged = 'MItM',
    kMsgSelectAll = 'SAll',
    kMsgRemoveRecord = 'PRmv',
};

}   // namespace pellam
