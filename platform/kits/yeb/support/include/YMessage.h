#pragma once
// YMessage: a command code (`what`) and named, typed fields, each holding one
// or more values of one type, kept in insertion order. Messages travel between
// loopers of one team as objects and between teams in their flattened form
// (MessageFormat.h), which is also how settings files, clipboards and archives
// store them.
//
// Reply side: a message that was delivered by a messenger remembers where the
// answer goes (its return address). SendReply answers it; forwarding it with
// a messenger and no explicit reply target keeps that address, so the answer
// still reaches the original sender. A message whose sender waits for an
// answer and that is deleted unanswered sends Y_NO_REPLY on its behalf.
//
// Threads: a message is not locked; one thread uses it at a time.

#include <string>
#include <unordered_map>
#include <vector>

#include "ground/Status.h"
#include "ground/TypeCodes.h"
#include "ground/Types.h"

class YDataIO;
class YHandler;
class YMessenger;
class YPoint;
class YRect;
struct entry_ref;
struct node_ref;
struct rgb_color;

class YMessage {
public:
    uint32 what = 0;

    YMessage();
    explicit YMessage(uint32 what);
    YMessage(const YMessage& other);
    YMessage& operator=(const YMessage& other);
    virtual ~YMessage();

    // Field information. GetInfo by index walks the fields whose type matches
    // `type` (Y_ANY_TYPE for all) in insertion order.
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
        int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    int32 CountNames(type_code type) const;
    bool IsEmpty() const;
    bool HasData(const char* name, type_code type = Y_ANY_TYPE, int32 index = 0) const;
    status_t MakeEmpty();
    status_t Rename(const char* oldName, const char* newName);
    // Writes a readable dump to stdout (debugging aid).
    void PrintToStream() const;
    // A number that stands for what the fields hold now: any change to them
    // (unflattening included) gives the message a number no contents had
    // before; a copy, or a message assigned another, shares the other's
    // until either changes. So what was read from a message can be kept
    // while the number stays.
    uint64 FieldsStamp() const;

    // Reply and delivery information.
    bool WasDelivered() const;
    bool IsSourceWaiting() const;   // the sender blocks in SendMessage for the answer
    bool IsSourceRemote() const;    // the sender is another team
    bool IsReply() const;
    bool WasDropped() const;
    // The drop point and offset of a dragged message, in screen coordinates.
    status_t GetDropPoint(float* x, float* y, float* offsetX = nullptr, float* offsetY = nullptr) const;
    void SetDropPoint(float x, float y, float offsetX, float offsetY);   // used by the interface kit
    // The same as a point (defined by the interface kit, which owns YPoint).
    YPoint DropPoint(YPoint* offset = nullptr) const;
    YMessenger ReturnAddress() const;

    status_t SendReply(uint32 command, YHandler* replyTo = nullptr);
    status_t SendReply(YMessage* reply, YHandler* replyTo = nullptr,
        bigtime_t timeout = Y_INFINITE_TIMEOUT);
    status_t SendReply(YMessage* reply, const YMessenger& replyTo,
        bigtime_t timeout = Y_INFINITE_TIMEOUT);
    // Answers and waits for the answer to the answer.
    status_t SendReply(uint32 command, YMessage* replyToReply);
    status_t SendReply(YMessage* reply, YMessage* replyToReply,
        bigtime_t sendTimeout = Y_INFINITE_TIMEOUT, bigtime_t replyTimeout = Y_INFINITE_TIMEOUT);

    // Flattening (format in MessageFormat.h). The buffer form needs `size`
    // bytes at least FlattenedSize(). Unflatten replaces this message's
    // contents; a truncated or corrupt input gives Y_BAD_DATA (or
    // Y_NOT_A_MESSAGE when the header is not ours) and leaves the message empty.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(YDataIO* stream, ssize_t* size = nullptr) const;
    status_t Unflatten(const char* buffer, ssize_t size);
    // Trusts the buffer to hold the whole message its header announces; use
    // the sized form for data from outside.
    status_t Unflatten(const char* buffer);
    status_t Unflatten(YDataIO* stream);

    // Adding. Values of one name share one type; adding a value of another
    // type under an existing name gives Y_BAD_TYPE.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
        bool isFixedSize = true, int32 count = 1);
    status_t AddBool(const char* name, bool value);
    status_t AddInt8(const char* name, int8 value);
    status_t AddUInt8(const char* name, uint8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddUInt16(const char* name, uint16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddUInt32(const char* name, uint32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddUInt64(const char* name, uint64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const std::string& string);
    // In-team only: the pointer's own 8 bytes ('PNTR').
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddMessenger(const char* name, const YMessenger& messenger);
    status_t AddMessage(const char* name, const YMessage* message);
    // 'RREF' in its flattened form: int32 device, int64 directory, the
    // NUL-terminated leaf name (all little-endian).
    status_t AddFlatRef(const char* name, int32 device, int64 directory, const char* leaf);
    // 'NREF': int32 device, int64 node.
    status_t AddFlatNodeRef(const char* name, int32 device, int64 node);

    // Fields of types other kits own: entry_ref and node_ref (the storage
    // kit's, stored in the flat forms above), YRect, YPoint and rgb_color
    // (defined by the interface kit on top of AddData/FindData).
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddNodeRef(const char* name, const node_ref* ref);
    status_t AddRect(const char* name, const YRect& rect);
    status_t AddPoint(const char* name, const YPoint& point);
    status_t AddColor(const char* name, const rgb_color& color);

    // Finding. A missing name gives Y_NAME_NOT_FOUND, a present name of
    // another type Y_BAD_TYPE, an index past the values Y_BAD_INDEX.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
        ssize_t* numBytes) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, std::string* string) const;
    status_t FindString(const char* name, int32 index, std::string* string) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindMessenger(const char* name, YMessenger* messenger) const;
    status_t FindMessenger(const char* name, int32 index, YMessenger* messenger) const;
    status_t FindMessage(const char* name, YMessage* message) const;
    status_t FindMessage(const char* name, int32 index, YMessage* message) const;
    // `leaf` receives the name; a truncated or unterminated 'RREF' value gives Y_BAD_DATA.
    status_t FindFlatRef(const char* name, int32 index, int32* device, int64* directory,
        std::string* leaf) const;
    status_t FindFlatNodeRef(const char* name, int32 index, int32* device, int64* node) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindNodeRef(const char* name, node_ref* ref) const;
    status_t FindNodeRef(const char* name, int32 index, node_ref* ref) const;
    status_t FindRect(const char* name, YRect* rect) const;
    status_t FindRect(const char* name, int32 index, YRect* rect) const;
    status_t FindPoint(const char* name, YPoint* point) const;
    status_t FindPoint(const char* name, int32 index, YPoint* point) const;
    status_t FindColor(const char* name, rgb_color* color) const;
    status_t FindColor(const char* name, int32 index, rgb_color* color) const;

    // Convenience readers with a default for a missing or mistyped value.
    bool GetBool(const char* name, bool defaultValue = false) const;
    int32 GetInt32(const char* name, int32 defaultValue) const;
    int64 GetInt64(const char* name, int64 defaultValue) const;
    float GetFloat(const char* name, float defaultValue) const;
    const char* GetString(const char* name, const char* defaultValue = nullptr) const;

    // Replacing the value at `index` (default 0) of an existing field.
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
        ssize_t numBytes);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceUInt8(const char* name, uint8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const std::string& string);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplaceMessenger(const char* name, const YMessenger& messenger);
    status_t ReplaceMessage(const char* name, const YMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const YMessage* message);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplaceRect(const char* name, const YRect& rect);
    status_t ReplaceRect(const char* name, int32 index, const YRect& rect);
    status_t ReplacePoint(const char* name, const YPoint& point);
    status_t ReplacePoint(const char* name, int32 index, const YPoint& point);

    // Removing one value (the field goes with its last value) or a whole name.
    status_t RemoveData(const char* name, int32 index = 0);
    status_t RemoveName(const char* name);

private:
    friend class YMessenger;
    friend class YLooper;
    friend class YMessageFormat;

    struct Field {
        std::string name;
        type_code type = 0;
        bool fixedSize = true;
        uint32 count = 0;
        std::vector<uint8> bytes;   // all values, back to back
        std::vector<uint32> ends;   // variable-size fields: end offset of each value
        uint32 ItemSize(int32 index) const;
        const uint8* ItemData(int32 index) const;
    };

    Field* FindField(const char* name);
    const Field* FindField(const char* name) const;
    status_t FindTyped(const char* name, type_code type, int32 index, void* out, size_t size) const;
    status_t ReplaceTyped(const char* name, type_code type, int32 index, const void* data, size_t size);
    void SendAutoReplyIfNeeded();
    void ResetReplyInfo();
    // The fields changed: FieldsStamp gives a new number when next asked.
    void FieldsChanged() { fStamp = 0; }

    std::vector<Field> fFields;
    // Name -> position in fFields, kept once a message has many fields (so
    // adding and finding stay linear overall); empty otherwise, and cleared
    // by removals and renames to be rebuilt on the next look-up.
    mutable std::unordered_map<std::string, uint32> fIndex;
    // FieldsStamp's number; 0 while none was given since the last change.
    mutable uint64 fStamp = 0;

    // Delivery and reply information; flattened with the message so it
    // travels between teams (MessageFormat.h).
public:
    // Internal to the application kit: where a message goes and where its
    // answer goes. Programs do not set these.
    struct Delivery {
        int32 target = -1;        // handler token; -1 none, -2 the looper's preferred handler
        team_id replyTeam = -1;
        port_id replyPort = -1;
        int32 replyTarget = -1;   // handler token of the reply target, -2 preferred
        uint32 replySerial = 0;   // matches an answer to the send that waits for it
        uint32 flags = 0;         // MessageFormat.h's kMessage* flags
        float dropX = 0, dropY = 0, dropOffsetX = 0, dropOffsetY = 0;
    };
    Delivery& DeliveryInfo() { return fDelivery; }
    const Delivery& DeliveryInfo() const { return fDelivery; }

private:
    Delivery fDelivery;
};
