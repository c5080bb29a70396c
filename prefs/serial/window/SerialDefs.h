#pragma once
// Serial's message codes: between the application thread and the
// configuration window (both ways), inside the window, and of the dialogs.

#include "SerialConfig.h"

#include <ground/Types.h>

#include <vector>

namespace Serial {

enum : uint32 {
    // window to application
    kMoveUp = 'mu',
    kMoveDown = 'md',
    kDelete = 'del',
    kListCards = 'pnp',
    kAddCard = '+pnp',
    kAddJumpered = '+jmp',
    kUseDefaults = 'def',
    kSave = 'save',
    // application to window
    kConfiguration = 'conf',
    kCards = 'PnP',
    // inside the window and its dialogs
    kSelection = 'sel',
    kOpenJumpered = 'jmp',
    kOpenInfo = 'info',
    kAdd = 'add',
    kActivate = 'acti',
    // alerts closing by themselves
    kShoo = 'shoo',
    kLoad = 'load',
};

// Field names: the index or pointer travels in the unnamed field.
constexpr const char* kUnnamed = "";
constexpr const char* kAddMark = "add";
constexpr const char* kSavable = "savable";

// The PnP cards as the configuration manager reported them, with their
// records (for the selectable rule); built once per run by the application
// and only read by the window.
struct CardList {
    std::vector<serial::PnpCard> cards;
    std::vector<std::vector<uint8>> records;
};

}   // namespace Serial
