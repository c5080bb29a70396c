#pragma once
// A recorded sequence of drawing calls. A drawing context records into a
// picture between BeginPicture and EndPicture; DrawPicture plays it back,
// with its (0, 0) at the given point and the caller's state restored after.
// Bitmaps and fonts are recorded by value, so a picture plays the same on
// another context or after it was archived into a message.

#include <YArchivable.h>

#include <ground/Status.h>
#include <ground/Types.h>

#include <vector>

class YDrawingContext;
class YMessage;

class YPicture : public YArchivable {
public:
    YPicture();
    YPicture(const YPicture& other);
    YPicture& operator=(const YPicture& other);
    // From an archive; an archive that is not a valid picture gives an
    // empty picture whose InitCheck says why.
    explicit YPicture(YMessage* archive);
    ~YPicture() override;

    static YArchivable* Instantiate(YMessage* archive);
    // "_ver" (int32, 1) and "_data" (the recorded calls, 'RAWT').
    status_t Archive(YMessage* into, bool deep = true) const override;
    status_t InitCheck() const { return fStatus; }

    // Plays the calls onto `context` in its current state.
    status_t Play(YDrawingContext* context) const;
    bool IsEmpty() const { return fData.empty(); }
    int32 CountCalls() const { return fCalls; }

    // The recorded calls in their stored form (little-endian, checked on
    // playback: a damaged picture stops at the first bad call).
    const std::vector<uint8>& Data() const { return fData; }
    status_t SetData(const void* data, size_t size);

private:
    friend class YDrawingContext;
    friend class YPictureRecorder;

    std::vector<uint8> fData;
    int32 fCalls = 0;
    status_t fStatus = Y_OK;
};
