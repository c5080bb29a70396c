#pragma once
// The key binding tables: key strokes mapped to the IDE's command numbers,
// per binding context (1 global, 2 text editor; a lookup elsewhere falls back
// to context 1), with four prefix keys (the first is the quote key) and a
// prefix time-out. The same data has a native and a big-endian flattened
// form (the "KBind" record and the key-binding file).
//
// Threads: every operation holds the manager's lock, so window threads may
// look keys up while the application thread replaces the tables. A stream
// whose counts or context ids do not fit its bytes is refused as a whole and
// the old tables stay.

#include "ground/Types.h"

#include <shared_mutex>
#include <vector>

class YMessage;
class YPositionIO;

enum {
    kShiftKeyBit = 0x01,
    kCommandKeyBit = 0x02,
    kControlKeyBit = 0x04,
    kOptionKeyBit = 0x40,
};

struct KeyBinding {
    int16 prefix;
    int16 modifiers;
    int16 key;
    uint8 isKeyCode;
    uint8 reserved;

    bool operator==(const KeyBinding& o) const
    {
        return key == o.key && modifiers == o.modifiers && isKeyCode == o.isKeyCode && prefix == o.prefix;
    }
    bool HasKey() const { return key != 0; }
    bool IsSet() const { return key != 0 || modifiers != 0; }
};
static_assert(sizeof(KeyBinding) == 8);

struct KeyBindingInfo {
    int32 command;
    KeyBinding primary;
    KeyBinding alternate;
};
static_assert(sizeof(KeyBindingInfo) == 20);

struct KeyBindingContextData {
    int16 id;
    std::vector<KeyBindingInfo> entries;
};

struct KeyCommandRecord {
    int32 command;
    char name[96];
};

struct KeyCommandGroup {
    char name[32];
    int32 count;
    const KeyCommandRecord* commands;
};

class VKeyBindingManager {
public:
    // form 0: the stored big-endian form; any other value: native.
    VKeyBindingManager(YPositionIO* stream, int32 form, bool makeCurrent);
    ~VKeyBindingManager();

    VKeyBindingManager& operator=(const VKeyBindingManager& other);

    static VKeyBindingManager* Current();

    status_t Unflatten(YPositionIO* stream);
    status_t UnflattenBigEndian(YPositionIO* stream);
    void Flatten(YPositionIO* stream) const;
    void FlattenBigEndian(YPositionIO* stream) const;
    static void FlattenDefaults(YPositionIO* stream);

    static bool KeyBindingFromMessage(const YMessage& keyDown, KeyBinding* out);
    bool IsPrefixKey(KeyBinding* stroke) const;
    bool GetPrefixKey(int32 index, KeyBinding* out) const;
    void SetPrefixKey(int32 index, const KeyBinding& key);
    bigtime_t PrefixTimeout() const;
    void SetPrefixTimeout(bigtime_t timeout);

    int32 FindCommand(int32 context, const KeyBinding& stroke) const;
    bool GetPrimaryKey(int32 context, int32 command, KeyBinding* out) const;
    bool GetBinding(int32 context, int32 command, KeyBindingInfo* out) const;
    void SetBinding(int32 context, const KeyBindingInfo& info);
    bool FindConflict(int32 context, const KeyBindingInfo& info, int32* otherCommand) const;

    static bool GetCommandInfo(int32 command, KeyCommandRecord* out);
    static bool GetCommandGroup(int32 index, KeyCommandGroup* out);

private:
    status_t Read(YPositionIO* stream, bool bigEndian);
    void Write(YPositionIO* stream, bool bigEndian) const;
    int32 FindCommandLocked(int32 context, const KeyBinding& stroke) const;
    const KeyBindingContextData* Context(int32 context) const;

    mutable std::shared_mutex fLock;
    bigtime_t fPrefixTimeout;
    KeyBinding fPrefixKeys[4];
    std::vector<KeyBindingContextData> fContexts;   // index = id; 0 unused
};
