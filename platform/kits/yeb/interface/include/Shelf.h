#pragma once
// YShelf: a view that hosts replicants: views of other programs rebuilt
// from their archives. It takes archives dropped on it (from a YDragger)
// and archives sent to it as 'ARCV' messages (the sender gets a Y_REPLY
// with "error": Y_OK, or why the archive was refused), and keeps them in a
// file so that they come back when the shelf is made again. An archive is
// taken only when its class can be built: from this program, or from the
// library of the program its "add_on" names (see instantiate_object).
// A replicant dropped without a dragger of its own (its program's handle lay
// beside it) gets one from the shelf, so that it can still be taken off.
// A sent archive goes where the shelf has room, and takes the place of the
// replicant of the same class its program sent before (programs send
// theirs at each start); archives that cannot be built when the file is
// read are told of on the standard error and kept.

#include "View.h"

#include <string>
#include <vector>

class YDragger;
class YMessage;

class YShelf : public YView {
public:
    // `saveFile` (a host path, or empty for none) is read now and written
    // whenever the replicants change.
    YShelf(YRect frame, const char* name, const char* saveFile,
        uint32 resizingMode = Y_FOLLOW_ALL_SIDES, uint32 flags = Y_WILL_DRAW);
    ~YShelf() override;

    // Builds the archive's view and shows it at `where` (its archived frame
    // when `where` is null). Y_BAD_VALUE for a message that is no archive
    // of a view, or the status instantiate_object failed with.
    status_t AddReplicant(YMessage* archive, const YPoint* where = nullptr);
    status_t DeleteReplicant(YView* replicant);
    int32 CountReplicants() const { return static_cast<int32>(fReplicants.size()); }
    YView* ReplicantAt(int32 index) const;
    status_t Save();

    // Whether an archive may be placed; the default takes every view.
    virtual bool CanAcceptReplicantMessage(YMessage* archive) const;

    void MessageReceived(YMessage* message) override;
    void Draw(YRect updateRect) override;

private:
    struct Replicant {
        YView* view;
        YMessage* archive;   // as received, with its frame kept current
        YDragger* dragger;   // the shelf's handle for it, or none
    };
    void Load();
    void Bring(YMessage* archive);
    void Place(YView* view, YMessage* archive);
    YPoint FreeSpot(YRect frame) const;

    std::string fSaveFile;
    std::vector<Replicant> fReplicants;
    // Archives from the file whose class cannot be built now: kept, not lost.
    std::vector<YMessage*> fPending;
};
