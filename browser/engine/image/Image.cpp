/*
 * Finds, creates and shares decoded GIF and JPEG pictures by URL and drives their decoding. A
 * handle first looks for an image of its URL and otherwise opens a resource; Poll turns that
 * resource into an image once six bytes are there, then feeds the decoder. Decoded rows land in a
 * Pixels buffer, whose dirty rectangle goes back through the handles to the glyphs. The list lock
 * is taken before an image's lock, never after it, so no code may detach a handle while it holds
 * an image's lock.
 */
#include "image/Image.h"

#include <algorithm>
#include <cstring>

#include "base/CLinkable.h"
#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "gif/CGIF.h"
#include "image/ImageGlyph.h"
#include "image/Pixels.h"
#include "jpeg/JPEGDecoder.h"
#include "mime/MimeType.h"
#include "platform/Platform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

namespace {

// Recursive because the ImageHandle constructor and Poll hold it while they call FindImage and
// GetImage, which take it again. It is not freed, so an image let go during program exit still
// finds a live lock.
std::recursive_mutex& ListLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

std::vector<Image*>& ImageList()
{
    static std::vector<Image*>* list = new std::vector<Image*>;
    return *list;
}

// Falls back to a plain Pixels when there is no platform or it returns null, so callers need no
// null check.
Pixels* NewPixels(int16_t depth)
{
    Pixels* pixels = gPlatform ? gPlatform->NewPixels(depth) : nullptr;
    return pixels ? pixels : new Pixels;
}

} // namespace

// ---- Image

Image::~Image()
{
    LBAssert(CountHandles() == 0, "CountHandles() == 0", "IMAGE", __LINE__);
    delete fResource;
}

void Image::SetResource(UResource* resource)
{
    Consumer::SetResource(resource);
}

bool Image::GetBounds(OrdRect*)
{
    return false;
}

void Image::Draw(DrawPort*, const OrdRect&) {}

void Image::SetEighthScale(bool eighthScale)
{
    fEighthScale = eighthScale;
}

bool Image::HasErrorFlag()
{
    return fError;
}

bool Image::IsTransparent()
{
    return false;
}

// Takes no lock itself: Attach holds the image's lock around the call, because another window may
// be walking the list in NotifyHandles.
void Image::AddHandle(ImageHandle* handle)
{
    fHandles.push_back(handle);
}

// The list lock is kept up to the delete, so no other window can find the image between the loss
// of its last handle and its removal from the list.
void Image::RemoveHandle(ImageHandle* handle)
{
    std::lock_guard<std::recursive_mutex> list(ListLock());
    Lock();
    fHandles.erase(std::remove(fHandles.begin(), fHandles.end(), handle), fHandles.end());
    bool unused = fHandles.empty();
    // Released before the delete below, since destroying a mutex that is still held is undefined.
    Unlock();
    if (!unused)
        return;
    auto& images = ImageList();
    images.erase(std::remove(images.begin(), images.end(), this), images.end());
    delete this;
}

void Image::NotifyHandles(const OrdRect& rect)
{
    for (ImageHandle* handle : fHandles)
        handle->Invalidate(rect);
}

// The pointer stays good only while the caller holds the list lock or has a handle on the image.
// The callers here keep the lock until Attach has added one.
Image* Image::FindImage(const char* url)
{
    if (!url)
        return nullptr;
    std::lock_guard<std::recursive_mutex> list(ListLock());
    for (Image* image : ImageList()) {
        UResource* resource = image->GetResource();
        if (resource && resource->GetURL() && strcmp(resource->GetURL(), url) == 0)
            return image;
    }
    return nullptr;
}

int32_t Image::CountImages()
{
    std::lock_guard<std::recursive_mutex> list(ListLock());
    return int32_t(ImageList().size());
}

// Does not look for an image of the same URL. Poll does that first and holds the list lock over
// both calls; otherwise two windows could each list an image of their own.
Image* Image::GetImage(UResource* resource)
{
    LBAssert(resource != nullptr, "resource", "IMAGE", __LINE__);
    if (!resource || !resource->GetImp())
        return nullptr;
    int32_t received = 0, expected = 0;
    StoreStatus status = resource->GetProgress(&received, &expected);
    if (received < 6) {
        // Ended too short to tell its kind: it never will be an image.
        if (status == kStoreComplete) {
            DebugTrace("Image::GetImage: only %d bytes", received);
            resource->SetStatus(kStoreUnusable);
        }
        return nullptr;
    }
    const void* data = resource->GetData(0, 6);
    if (!data)
        return nullptr;
    uint8_t head[6];
    memcpy(head, data, 6);
    resource->ReleaseData(data, 6);
    const char* type = MatchMime("?", head, 6)->GetMimeType();
    Image* image = nullptr;
    if (type && (strstr(type, "jpeg") || strstr(type, "jpg")))
        image = new JPEGImage;
    else if (type && strstr(type, "gif"))
        image = new GIFImage;
    if (!image) {
        DebugTrace("Image::GetImage: Bad Image Type: %s", type ? type : "");
        // Poll sees this status and deletes the resource, which makes HasFailed true. A null
        // without it means that more bytes may come.
        resource->SetStatus(kStoreUnusable);
        return nullptr;
    }
    image->SetResource(resource);
    std::lock_guard<std::recursive_mutex> list(ListLock());
    ImageList().push_back(image);
    return image;
}

// ---- GIFImage

GIFImage::GIFImage() : fDecoder(new CGIF) {}

GIFImage::~GIFImage()
{
    delete fDecoder;
    delete fPixels;
}

void GIFImage::Reset()
{
    delete fDecoder;
    delete fPixels;
    fPixels = nullptr;
    fDecoder = new CGIF;
    Consumer::Reset();
}

int32_t GIFImage::Write(const uint8_t* data, int32_t count)
{
    return fDecoder->Write(data, count, fPixels);
}

bool GIFImage::IsComplete()
{
    // An error or a missing resource counts as complete, so that a glyph waiting on the handle
    // stops waiting.
    if (fError || !fResource)
        return true;
    StoreStatus status = fResource->GetStatus();
    if (status == kStoreUnusable || status == kStoreFailed)
        return true;
    // Complete once every byte that will come has been handed to the decoder.
    int32_t received = 0, expected = 0;
    fResource->GetProgress(&received, &expected);
    return status == kStoreComplete && fPosition >= received;
}

bool GIFImage::Consume()
{
    // The buffer must exist before the base class runs, because Write hands it to the decoder, and
    // the dirty check below uses it too.
    if (!fPixels)
        fPixels = NewPixels(8);
    // The largest int32_t, in effect no limit, where JPEGImage uses 0x2000.
    SetChunkSize(0x7FFFFFFF);
    bool any = Consumer::Consume();
    // The base Reset is named on purpose: GIFImage::Reset would also delete the decoder with its
    // loop state and leave fPixels null for the lines below.
    if (IsComplete() && !fError && fDecoder->ShouldLoop())
        Consumer::Reset();
    OrdRect dirty;
    if (fPixels->TakeDirtyRect(&dirty))
        NotifyHandles(dirty);
    return any;
}

// May decode: when the decoder does not know the size yet, one Consume is tried before the second
// answer.
bool GIFImage::GetBounds(OrdRect* rect)
{
    if (fDecoder->GetBounds(rect))
        return true;
    Consume();
    return fDecoder->GetBounds(rect);
}

void GIFImage::Draw(DrawPort* port, const OrdRect& destination)
{
    OrdRect bounds;
    if (!fPixels || !fDecoder->GetBounds(&bounds) || fDecoder->RowsDecoded() == 0)
        return;
    port->DrawPixels(fPixels, OrdRect(0, 0, bounds.Width(), bounds.Height()), destination);
}

bool GIFImage::IsTransparent()
{
    uint32_t rgb;
    return fPixels && fPixels->GetTransparentColor(&rgb);
}

// ---- JPEGImage

JPEGImage::JPEGImage()
{
    SetChunkSize(0x2000);
}

JPEGImage::~JPEGImage()
{
    DisposeDecoder();
    delete fPixels;
}

void JPEGImage::DisposeDecoder()
{
    if (fDecoder)
        JPEGDispose(fDecoder);
    fDecoder = nullptr;
}

void JPEGImage::Reset()
{
    DisposeDecoder();
    delete fPixels;
    fPixels = nullptr;
    fRowsDone = 0;
    fProbing = false;
    Consumer::Reset();
}

// Write passes the scale only when it creates the decoder, so a change throws away decoder and
// pixels, and the next write starts a new decoder.
void JPEGImage::SetEighthScale(bool eighthScale)
{
    fEighthScale = eighthScale;
    DisposeDecoder();
    Reset();
}

bool JPEGImage::IsComplete()
{
    if (fError || !fResource)
        return true;
    // DrawRows marks the pixels complete at the last row, so this can be true while bytes are
    // still unread.
    if (fPixels && fPixels->IsComplete())
        return true;
    if (fDecoder && fDecoder->state == kJPEGDone)
        return true;
    StoreStatus status = fResource->GetStatus();
    if (status == kStoreUnusable || status == kStoreFailed)
        return true;
    int32_t received = 0, expected = 0;
    fResource->GetProgress(&received, &expected);
    return status == kStoreComplete && fPosition >= received;
}

int32_t JPEGImage::DrawRows(JPEGDecoder* d)
{
    auto* self = static_cast<JPEGImage*>(d->owner);
    // Counted in whole MCUs, so the buffer can be larger than the frame; GetBounds gives the size
    // without that padding.
    int32_t width = d->WidthMCU * d->mcuOutWidth;
    int32_t height = d->HeightMCU * d->mcuOutHeight;
    if (!self->fPixels) {
        self->fPixels = NewPixels(32);
        if (!self->fPixels->Create(width, height, 32))
            return 1;
    }
    int32_t first = d->mcuRow * d->mcuOutHeight;
    JPEGDrawRows(d, self->fPixels, first, width, d->mcuOutHeight);
    // The last MCU row may reach past the frame. With a height of 100 and 16 rows per MCU, row 6
    // covers 96 to 112: the pixels are complete and fRowsDone is cut to 100.
    int32_t frameHeight = d->eighthScale ? (d->Height + 7) / 8 : d->Height;
    int32_t last = first + d->mcuOutHeight;
    if (last >= frameHeight)
        self->fPixels->SetComplete();
    self->fRowsDone = std::min(last, frameHeight);
    OrdRect dirty;
    if (self->fPixels->TakeDirtyRect(&dirty))
        self->NotifyHandles(dirty);
    return 0;
}

int32_t JPEGImage::Write(const uint8_t* data, int32_t count)
{
    if (!fDecoder) {
        fDecoder = JPEGNew(OrdRect(0, 0, 32000, 32000), fEighthScale, DrawRows, nullptr);
        LBAssert(fDecoder != nullptr, "mJPEG", "IMAGE", __LINE__);
        if (!fDecoder)
            return -1;
        fDecoder->owner = this;
    }
    // During a size query, stop by taking no bytes once the frame header is read; GetBounds needs
    // nothing more.
    if (fProbing && fDecoder->frameRead) {
        fProbing = false;
        return 0;
    }
    // The write after a finished scan takes nothing. The flag is cleared here, so the one after
    // that decodes again.
    if (fPausing) {
        fPausing = false;
        return 0;
    }
    int32_t taken = JPEGWrite(fDecoder, data, count);
    if (taken >= 0 && fDecoder->state == kJPEGBetweenScans)
        fPausing = true;
    return taken;
}

bool JPEGImage::GetBounds(OrdRect* rect)
{
    if (!fDecoder || !fDecoder->frameRead) {
        fProbing = true;
        Consume();
        fProbing = false;
    }
    if (!fDecoder || !fDecoder->frameRead)
        return false;
    // Rounded up like the frame height in DrawRows: a width of 100 at eighth scale gives 107 / 8 =
    // 13.
    int32_t width = fDecoder->eighthScale ? (fDecoder->width + 7) / 8 : fDecoder->width;
    int32_t height = fDecoder->eighthScale ? (fDecoder->Height + 7) / 8 : fDecoder->Height;
    rect->Set(0, 0, width, height);
    return true;
}

void JPEGImage::Draw(DrawPort* port, const OrdRect& destination)
{
    if (!fDecoder || fDecoder->CompInFrame == 0 || fRowsDone <= 0 || !fPixels)
        return;
    OrdRect bounds;
    if (!GetBounds(&bounds) || bounds.Height() <= 0)
        return;
    OrdRect source(0, 0, bounds.Width(), fRowsDone);
    OrdRect target = destination;
    int32_t height = bounds.Height();
    // Shrinks the target in step with the finished rows, rounded to the nearest pixel. For 32 of
    // 100 rows in a target 50 high: (50 * 32 + 50) / 100 = 16.
    target.bottom = target.top + ((destination.bottom - destination.top) * fRowsDone + height / 2) / height;
    port->DrawPixels(fPixels, source, target);
}

// ---- ImageHandle

ImageHandle::ImageHandle(ImageGlyph* owner, const char* url, void* view, bool acceptStale) : fOwner(owner)
{
    // Held over lookup and Attach, so the image found cannot be deleted in between.
    std::lock_guard<std::recursive_mutex> list(ListLock());
    if (Image* image = Image::FindImage(url)) {
        Attach(image);
        return;
    }
    fResource = GetUResource(CString(url), view, acceptStale, nullptr);
}

ImageHandle::~ImageHandle()
{
    Release();
}

// The caller holds the list lock, which keeps the image alive until the handle is added.
void ImageHandle::Attach(Image* image)
{
    image->Lock();
    image->AddHandle(this);
    image->Unlock();
    fImage = image;
}

void ImageHandle::Detach()
{
    if (!fImage)
        return;
    Image* image = fImage;
    fImage = nullptr;
    image->RemoveHandle(this);
}

// Moves the handle from resource to image. It holds one or the other, and when both are null it
// has failed for good. A fresh image falls through to the second half and starts decoding in the
// same call.
void ImageHandle::Poll()
{
    if (fResource) {
        std::lock_guard<std::recursive_mutex> list(ListLock());
        // Another glyph may have made the image of this URL meanwhile.
        Image* image = Image::FindImage(fResource->GetURL());
        if (image) {
            delete fResource;
            fResource = nullptr;
            Attach(image);
            // What that image decoded before this handle came was told to
            // its other glyphs only: a glyph of a known size was drawn
            // empty meanwhile and stayed so. It is drawn whole.
            if (fOwner) {
                OrdRect whole;
                fOwner->GetImageRect(&whole);
                // Invalidate takes coordinates relative to the picture, and GetInvalidRect adds
                // the origin back. A picture at (100, 50) to (180, 90) becomes (0, 0) to (80, 40).
                whole.Offset(-whole.left, -whole.top);
                if (whole.Width() > 0 && whole.Height() > 0)
                    fOwner->Invalidate(whole);
            }
        } else if ((image = Image::GetImage(fResource)) != nullptr) {
            fResource = nullptr; // the image owns reading now
            Attach(image);
        } else {
            fResource->Lock();
            StoreStatus status = fResource->GetStatus();
            fResource->Unlock();
            if (status == kStoreUnusable || status == kStoreFailed) {
                delete fResource;
                fResource = nullptr;
            }
        }
    }
    if (fImage) {
        fImage->Lock();
        if (!fImage->IsComplete())
            fImage->Consume();
        // Read under the lock, but acted on after Unlock: Detach may delete the image together
        // with its mutex.
        bool error = fImage->HasErrorFlag();
        fImage->Unlock();
        if (error)
            Detach();
    }
}

// Also true after a failure, so callers ask HasFailed to tell the two apart.
bool ImageHandle::IsComplete()
{
    Poll();
    if (fImage) {
        fImage->Lock();
        bool complete = fImage->IsComplete();
        fImage->Unlock();
        return complete;
    }
    return !fResource;
}

int32_t ImageHandle::GetProgress(int32_t* done, int32_t* expected)
{
    *done = *expected = 0;
    // Once the image has taken over the resource, progress is read through the image.
    UResource* resource = fImage ? fImage->GetResource() : fResource;
    if (!resource)
        return kStoreUnusable;
    resource->Lock();
    int32_t status = resource->GetProgress(done, expected);
    resource->Unlock();
    return status;
}

bool ImageHandle::GetBounds(OrdRect* rect)
{
    if (!fImage)
        return false;
    // Needed even for a query, because an image's GetBounds may run its decoder.
    fImage->Lock();
    bool known = fImage->GetBounds(rect);
    fImage->Unlock();
    return known;
}

void ImageHandle::Draw(DrawPort* port, const OrdRect& rect)
{
    if (!fImage)
        return;
    fImage->Lock();
    fImage->Draw(port, rect);
    fImage->Unlock();
}

bool ImageHandle::IsTransparent()
{
    if (!fImage)
        return false;
    fImage->Lock();
    bool transparent = fImage->IsTransparent();
    fImage->Unlock();
    return transparent;
}

void ImageHandle::Invalidate(const OrdRect& rect)
{
    if (fOwner)
        fOwner->Invalidate(rect);
}

// Leaves resource and image null, so HasFailed is true from here on and Poll does nothing more.
void ImageHandle::Release()
{
    delete fResource;
    fResource = nullptr;
    Detach();
}
