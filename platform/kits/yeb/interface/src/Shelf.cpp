#include "Shelf.h"

#include "AppDefs.h"
#include "Dragger.h"
#include "Window.h"
#include "YArchivable.h"
#include "YMessage.h"
#include "ground/SystemRoot.h"
#include "ground/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : uint32 { kShelfFile = 'SHLF' };

// Archives are small; a larger file is no shelf of ours.
constexpr off_t kMaxShelfFile = 16 * 1024 * 1024;

bool HasDragger(YView* view)
{
    if (dynamic_cast<YDragger*>(view) != nullptr)
        return true;
    for (int32 i = 0; i < view->CountChildren(); i++)
        if (HasDragger(view->ChildAt(i)))
            return true;
    return false;
}

// Whether two archives are of one class from one program.
bool SameKind(YMessage* a, YMessage* b)
{
    const char* classA = "";
    const char* classB = "";
    if (a->FindString("class", &classA) != Y_OK || b->FindString("class", &classB) != Y_OK
        || strcmp(classA, classB) != 0)
        return false;
    const char* addOnA = a->GetString("add_on", "");
    const char* addOnB = b->GetString("add_on", "");
    return strcasecmp(addOnA, addOnB) == 0;
}

// Sent by its program ('ARCV'), not dropped by a person.
bool Sent(YMessage* archive)
{
    return archive->what == 'ARCV' && !archive->WasDropped();
}

// The area a replicant takes on the shelf, its handle included.
YRect Extent(YView* view, YDragger* dragger)
{
    YRect frame = view->Frame();
    return dragger != nullptr ? (frame | dragger->Frame()) : frame;
}

}   // namespace

YShelf::YShelf(YRect frame, const char* name, const char* saveFile, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags), fSaveFile(saveFile != nullptr ? map_system_path(std::string(saveFile)) : "")
{
    Load();
}

YShelf::~YShelf()
{
    for (Replicant& replicant : fReplicants)
        delete replicant.archive;   // the views go with the view tree
    for (YMessage* archive : fPending)
        delete archive;
}

YView* YShelf::ReplicantAt(int32 index) const
{
    if (index < 0 || index >= CountReplicants())
        return nullptr;
    return fReplicants[index].view;
}

bool YShelf::CanAcceptReplicantMessage(YMessage*) const
{
    return true;
}

YPoint YShelf::FreeSpot(YRect frame) const
{
    // The highest, then leftmost, place within the shelf where the view
    // overlaps no other replicant: at the top left corner, beside another
    // replicant or below one. A shelf with no such place puts it at the
    // corner, where it is seen at least.
    YRect bounds = Bounds();
    std::vector<float> xs = {2}, ys = {2};
    for (const Replicant& replicant : fReplicants) {
        YRect other = Extent(replicant.view, replicant.dragger);
        xs.push_back(other.right + 3);
        ys.push_back(other.bottom + 3);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (float y : ys) {
        for (float x : xs) {
            YRect spot = frame.OffsetToCopy(x, y);
            if (spot.right > bounds.right || spot.bottom > bounds.bottom)
                continue;
            bool free = true;
            for (const Replicant& replicant : fReplicants)
                free = free && !spot.Intersects(Extent(replicant.view, replicant.dragger));
            if (free)
                return YPoint(x, y);
        }
    }
    return YPoint(2, 2);
}

status_t YShelf::AddReplicant(YMessage* archive, const YPoint* where)
{
    if (archive == nullptr)
        return Y_BAD_VALUE;
    const char* className;
    if (archive->FindString("class", &className) != Y_OK || !CanAcceptReplicantMessage(archive))
        return Y_BAD_VALUE;
    errno = 0;
    YArchivable* object = instantiate_object(archive);
    auto* view = dynamic_cast<YView*>(object);
    if (view == nullptr) {
        status_t status = errno != 0 ? static_cast<status_t>(errno) : Y_BAD_VALUE;
        delete object;
        return status < 0 ? status : Y_ERROR;
    }
    // A program installs its replicant at each of its starts: the ones it
    // installed before (kept by the shelf across a restart) give way to
    // the new one, which takes the first one's place when that lies on the
    // shelf.
    std::vector<YView*> replaced;
    if (Sent(archive)) {
        for (const Replicant& replicant : fReplicants)
            if (Sent(replicant.archive) && SameKind(replicant.archive, archive))
                replaced.push_back(replicant.view);
        for (auto it = fPending.begin(); it != fPending.end();) {
            if (Sent(*it) && SameKind(*it, archive)) {
                delete *it;
                it = fPending.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool inPlace = !replaced.empty() && Bounds().Contains(replaced.front()->Frame());
    YPoint frameAt = inPlace ? replaced.front()->Frame().LeftTop() : YPoint();
    for (YView* old : replaced)
        DeleteReplicant(old);
    YPoint at = where != nullptr ? *where : inPlace ? frameAt : FreeSpot(view->Frame());
    view->MoveTo(at);
    auto* kept = new YMessage(*archive);
    kept->what = archive->what;
    Place(view, kept);
    Save();
    return Y_OK;
}

// Shows a built replicant. One that came by a drop without its dragger (a
// program's handle beside the view is not in the view's archive) gets a
// handle at its bottom right corner; replicants a program installs ('ARCV')
// are taken off by that program and get none.
void YShelf::Place(YView* view, YMessage* archive)
{
    AddChild(view);
    YDragger* dragger = nullptr;
    if (archive->what != 'ARCV' && !HasDragger(view)) {
        YRect frame = view->Frame();
        dragger = new YDragger(YRect(frame.right - 1, frame.bottom - 1, frame.right + 5, frame.bottom + 5), view,
            Y_FOLLOW_NONE);
        AddChild(dragger);
    }
    fReplicants.push_back({view, archive, dragger});
}

status_t YShelf::DeleteReplicant(YView* replicant)
{
    auto it = std::find_if(fReplicants.begin(), fReplicants.end(),
        [&](const Replicant& r) { return r.view == replicant; });
    if (it == fReplicants.end())
        return Y_BAD_VALUE;
    delete it->archive;
    YDragger* dragger = it->dragger;
    fReplicants.erase(it);
    replicant->RemoveSelf();
    delete replicant;
    if (dragger != nullptr) {
        dragger->RemoveSelf();
        delete dragger;
    }
    Save();
    return Y_OK;
}

void YShelf::MessageReceived(YMessage* message)
{
    if (message->what == 'ARCV' && !message->WasDropped()) {
        status_t status = AddReplicant(message);
        YMessage reply(Y_REPLY);
        reply.AddInt32("error", status);
        message->SendReply(&reply);
        return;
    }
    const char* className;
    if (message->WasDropped() && message->FindString("class", &className) == Y_OK) {
        // The drop point is where the pointer held the view.
        YPoint offset;
        YPoint point = ConvertFromScreen(message->DropPoint(&offset)) - offset;
        status_t status = AddReplicant(message, &point);
        if (message->IsSourceWaiting() || message->ReturnAddress().IsValid()) {
            YMessage reply(Y_REPLY);
            reply.AddInt32("error", status);
            message->SendReply(&reply);
        }
        return;
    }
    YView::MessageReceived(message);
}

void YShelf::Draw(YRect)
{
}

// The file: a 'SHLF' message, then each replicant's archive flattened
// after it, so that a file cut short still gives the replicants before the
// cut. (Files of an earlier make hold the archives in the 'SHLF' message,
// as its "replicant" fields.)
void YShelf::Load()
{
    // The links on the way lead where the system means them.
    std::string host;
    if (fSaveFile.empty() || resolve_in_root(fSaveFile, LeafLink::Followed, &host) != Y_OK)
        return;
    int fd = open(host.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    struct stat st;
    std::vector<char> bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxShelfFile) {
        bytes.resize(st.st_size);
        if (read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            bytes.clear();
    }
    close(fd);
    // One whole message at `at`, which then moves past it.
    size_t at = 0;
    auto next = [&](YMessage* message) {
        if (at >= bytes.size() || message->Unflatten(bytes.data() + at, bytes.size() - at) != Y_OK)
            return false;
        at += message->FlattenedSize();
        return true;
    };
    YMessage file;
    if (bytes.empty() || !next(&file) || file.what != kShelfFile) {
        fprintf(stderr, "shelf \"%s\": %s is no shelf file; it starts empty\n", Name(),
            unmap_system_path(fSaveFile).c_str());
        return;
    }
    YMessage archive;
    for (int32 i = 0; file.FindMessage("replicant", i, &archive) == Y_OK; i++)
        Bring(&archive);
    while (at < bytes.size()) {
        if (!next(&archive)) {
            fprintf(stderr, "shelf \"%s\": %s is damaged after %d replicants; the rest is lost\n", Name(),
                unmap_system_path(fSaveFile).c_str(), static_cast<int>(fReplicants.size() + fPending.size()));
            break;
        }
        Bring(&archive);
    }
}

// Shows a replicant read from the file where it was, or keeps its archive
// when it cannot be built now.
void YShelf::Bring(YMessage* archive)
{
    YRect frame;
    bool placed = archive->FindRect("_frame", &frame) == Y_OK;
    errno = 0;
    YArchivable* object = instantiate_object(archive);
    status_t why = errno != 0 ? static_cast<status_t>(errno) : Y_ERROR;
    auto* view = dynamic_cast<YView*>(object);
    if (view == nullptr) {
        // Its program or add-on is gone: kept for a start that has it.
        const char* className = archive->GetString("class", "?");
        const char* addOn = archive->GetString("add_on", "no program");
        fprintf(stderr, "shelf \"%s\": cannot bring back the replicant %s of %s: %s; it is kept\n", Name(),
            className, addOn, status_string(why));
        delete object;
        fPending.push_back(new YMessage(*archive));
        return;
    }
    if (placed)
        view->MoveTo(frame.LeftTop());
    Place(view, new YMessage(*archive));
}

status_t YShelf::Save()
{
    if (fSaveFile.empty())
        return Y_OK;
    std::string bytes;
    auto add = [&bytes](const YMessage& message) {
        ssize_t size = message.FlattenedSize();
        if (size < 0)
            return static_cast<status_t>(size);
        size_t at = bytes.size();
        bytes.resize(at + size);
        return message.Flatten(bytes.data() + at, size);
    };
    status_t status = add(YMessage(kShelfFile));
    for (Replicant& replicant : fReplicants) {
        if (status != Y_OK)
            break;
        replicant.archive->RemoveName("_frame");
        replicant.archive->AddRect("_frame", replicant.view->Frame());
        status = add(*replicant.archive);
    }
    for (YMessage* archive : fPending) {
        if (status != Y_OK)
            break;
        status = add(*archive);
    }
    if (status != Y_OK)
        return status;
    // Written whole or not at all.
    status = save_file_whole(fSaveFile, bytes, 0600);
    return status == Y_OK ? Y_OK : Y_ERROR;
}
