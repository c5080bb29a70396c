#pragma once
// The coercion registry: converts one item of a message field to the type a
// script handler needs (numbers between number types; numbers into points,
// rectangles and colours; values into text; a path into an entry_ref). One
// registry serves the process; it does not change after start-up.

#include "YList.h"
#include "ground/Types.h"

class YMessage;
class YPoint;
class YRect;
struct entry_ref;
struct rgb_color;

class CoercionHandler {
public:
    virtual ~CoercionHandler() = default;
    virtual bool CanCoerce(int32 from, int32 to);
    // On success *data is a new malloc block the caller frees.
    virtual bool Coerce(void** data, int32* size, int32 to, const YMessage* message,
        const char* name, int32 index);
};

class StandardNumberCoercions : public CoercionHandler {
public:
    bool CanCoerce(int32 from, int32 to) override;
    bool Coerce(void** data, int32* size, int32 to, const YMessage* message, const char* name,
        int32 index) override;
};

class StandardGraphicsCoercions : public CoercionHandler {
public:
    bool CanCoerce(int32 from, int32 to) override;
    bool Coerce(void** data, int32* size, int32 to, const YMessage* message, const char* name,
        int32 index) override;

private:
    float NextNumber(const YMessage* message, const char* name, int32* index);
    void NextPoint(const YMessage* message, const char* name, int32* index, float* x, float* y);
};

class StandardTextCoercions : public CoercionHandler {
public:
    bool CanCoerce(int32 from, int32 to) override;
    bool Coerce(void** data, int32* size, int32 to, const YMessage* message, const char* name,
        int32 index) override;
};

class Coercions {
public:
    Coercions();
    virtual ~Coercions();

    void AddHandler(CoercionHandler* handler);
    CoercionHandler* FindHandler(int32 from, int32 to, int32* index);
    bool Coerce(void** data, int32* size, int32 to, const YMessage* message, const char* name,
        int32 index);

    bool GetRef(entry_ref* ref, const YMessage* message, const char* name, int32 index);
    bool GetDouble(double* value, const YMessage* message, const char* name, int32 index);
    bool GetFloat(float* value, const YMessage* message, const char* name, int32 index);
    bool GetLong(int32* value, const YMessage* message, const char* name, int32 index);
    bool GetRect(YRect* value, const YMessage* message, const char* name, int32 index);
    bool GetPoint(YPoint* value, const YMessage* message, const char* name, int32 index);
    bool GetColor(rgb_color* value, const YMessage* message, const char* name, int32 index);

private:
    bool GetFixed(void* value, int32 size, int32 type, const YMessage* message, const char* name,
        int32 index);

    YList fHandlers;
};
