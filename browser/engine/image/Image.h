#pragma once
// Decoded pictures shared by every glyph that shows the same URL. An Image
// is a consumer of its resource feeding a GIF or JPEG decoder that writes
// rows into a Pixels buffer; each glyph holds an ImageHandle on it. An image
// is deleted with its last handle.
//
// Threads: windows share images. Each image's own lock serialises its
// decoder, pixels and handle list; one global lock guards the list of all
// images and the detaching of handles, so that a window looking an image up
// never meets one that another window is deleting.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/CLinkable.h"
#include "base/CString.h"
#include "base/OrdRect.h"
#include "resource/Consumer.h"

class CGIF;
class DrawPort;
class ImageGlyph;
class ImageHandle;
class Pixels;
class UResource;
struct JPEGDecoder;

class Image : public Consumer {
public:
    Image() = default;
    ~Image() override;

    void SetResource(UResource* resource) override;
    virtual bool GetBounds(OrdRect* rect);
    virtual void Draw(DrawPort* port, const OrdRect& destination);
    virtual void SetEighthScale(bool eighthScale);
    virtual bool HasErrorFlag();
    virtual bool IsTransparent();

    void Lock() { fLock.lock(); }
    void Unlock() { fLock.unlock(); }
    void AddHandle(ImageHandle* handle);
    void RemoveHandle(ImageHandle* handle);
    int32_t CountHandles() const { return int32_t(fHandles.size()); }
    void NotifyHandles(const OrdRect& rect);

    // The shared image of the URL, or null.
    static Image* FindImage(const char* url);
    // The image for a resource whose first bytes tell its type; null while
    // fewer than 6 bytes are there or when the type is not an image's (the
    // resource is then marked unusable). The image owns the resource.
    static Image* GetImage(UResource* resource);
    static int32_t CountImages();

protected:
    std::vector<ImageHandle*> fHandles;
    std::recursive_mutex fLock;
    bool fEighthScale = false;
};

class GIFImage : public Image {
public:
    GIFImage();
    ~GIFImage() override;

    void Reset() override;
    int32_t Write(const uint8_t* data, int32_t count) override;
    bool Consume() override;
    bool IsComplete() override;
    bool GetBounds(OrdRect* rect) override;
    void Draw(DrawPort* port, const OrdRect& destination) override;
    bool IsTransparent() override;

private:
    Pixels* fPixels = nullptr;
    CGIF* fDecoder = nullptr;
};

class JPEGImage : public Image {
public:
    JPEGImage();
    ~JPEGImage() override;

    void Reset() override;
    int32_t Write(const uint8_t* data, int32_t count) override;
    bool IsComplete() override;
    bool GetBounds(OrdRect* rect) override;
    void Draw(DrawPort* port, const OrdRect& destination) override;
    void SetEighthScale(bool eighthScale) override;

private:
    static int32_t DrawRows(JPEGDecoder* decoder);
    void DisposeDecoder();

    JPEGDecoder* fDecoder = nullptr;
    Pixels* fPixels = nullptr;
    int32_t fRowsDone = 0;
    bool fProbing = false;
    bool fPausing = false;
};

class ImageHandle {
public:
    ImageHandle(ImageGlyph* owner, const char* url, void* view, bool acceptStale);
    ~ImageHandle();
    ImageHandle(const ImageHandle&) = delete;
    ImageHandle& operator=(const ImageHandle&) = delete;

    void Poll();
    bool HasFailed() const { return !fResource && !fImage; }
    bool IsComplete();
    int32_t GetProgress(int32_t* done, int32_t* expected);
    bool GetBounds(OrdRect* rect);
    void Draw(DrawPort* port, const OrdRect& rect);
    void Invalidate(const OrdRect& rect);
    void Release();
    bool IsTransparent();
    Image* GetImageObject() const { return fImage; }

private:
    void Attach(Image* image);
    void Detach();

    ImageGlyph* fOwner;
    UResource* fResource = nullptr;
    Image* fImage = nullptr;
};
