#pragma once
// A player's view of the Flight world: a software renderer draws the
// terrain around the camera, the standing targets and every object into an
// off-screen bitmap (8-bit dithered through the colour ramps, or 32-bit),
// which Draw shows. Each view owns every buffer it writes, so the two
// players' views can be drawn at the same time by two threads; drawing
// only reads the world.
//
// The pictures are three bitmaps in shared memory that the display server
// copies into the window itself: a frame is drawn into one while the server
// may still be reading the one shown before it, preferably into the one
// shown before that (written most recently of the others), else the third.
// A 32-bit picture shown after another of its size is copied only where
// either of them was drawn into.

#include "FlightRamps.h"
#include "FlightSim.h"
#include "View.h"

#include <atomic>
#include <memory>

class YBitmap;

class YG_Canal3D : public YView {
public:
    YG_Canal3D(YRect frame, int32 depth);
    ~YG_Canal3D() override;
    void Draw(YRect updateRect) override;

    // Picture size (width a multiple of 4, at most 800 x 600) and focal length.
    void SetProjection(int32 width, int32 height, float focal);
    // Clears the picture the next frame is drawn into.
    void ClearPicture();
    // Renders one picture from the camera at `position` (world cells and
    // height) with orientation rows forward, side, up; the object the
    // camera belongs to is not drawn. `clock` is the millisecond time that
    // turns the targets.
    void DrawFrame(const fl_vec& position, const fl_matrix& orientation, const world_object* camera, int64 clock);

    // The picture drawn last (the frame to show next, or shown).
    YBitmap* Picture() const { return fPictures[fCurrent].get(); }
    // That picture as a target to draw over (the head-up display).
    void PictureTarget(fl_target* target) const;
    // Shows the picture drawn last in the window, which is locked.
    void ShowPicture();
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    // Whether the last frame's lists overflowed (the picture was left clear).
    bool Overflowed() const { return fOverflow; }

private:
    struct Vertex {
        float x, y, z;    // camera space, x the depth
        int16 sx, sy;
        uint8 out;
    };
    struct Extra {
        int16 v[3];
        int16 b[3];
        int8 ramp;
    };

    void BuildClampTable();
    uint8 OutCode(const Vertex& v) const;
    void Project(Vertex* v) const;
    int AddVertex(const fl_vec& c);
    void AddTriangle(int a, int b, int c, int16 ba, int16 bb, int16 bc, int8 ramp);
    void DrawModel(int kind, int8 colour, const fl_vec& position, const fl_matrix& orientation, float life);
    void Fill(const Extra& t);
    // Makes a picture not shown the one to draw into.
    void TakeFreePicture();
    // Takes the touched words of that picture as the ones to clear, none
    // drawn or covered yet.
    void StartPicture();
    // Clears the pixels of those words that nothing has covered since.
    void ClearUncovered();

    static constexpr int kPictures = 3;
    static constexpr int32 kMaxWidth = 32 * kFlTouchedWidth;   // 800
    static constexpr int32 kMaxHeight = 600;
    std::unique_ptr<YBitmap> fPictures[kPictures];
    uint32 fTouched[kPictures][kMaxHeight] {};   // the lines' touched words (fl_target)
    uint32 fStale[kMaxHeight] {};                // the words to clear of the picture drawn
    uint64 fCovered[kMaxHeight][kFlCoveredWords] {};   // its pixels drawn since (fl_target)
    std::atomic<int> fCurrent {0};
    std::atomic<int> fShown {-1};   // the picture the window shows, -1 none yet
    int32 fShownWidth = 0;          // the size it was shown at
    int32 fShownHeight = 0;
    int fFree = 1;                  // a picture not shown the server is done with
    // Per picture, the window's count of server drawings up to its last.
    std::atomic<int64> fDrawnAs[kPictures] {};
    int32 fDepth;
    int32 fWidth = 0;
    int32 fHeight = 0;
    float fFocal = 1;
    float fSlopeX = 1, fSlopeY = 1;
    int16 fCentreX = 0, fCentreY = 0;
    fl_vec fCamera {};
    fl_matrix fOrientation {};
    int32 fOriginX = 0, fOriginY = 0;
    int16 fClamp[512];
    int16 fFade[26][26];
    Vertex fVertices[1700];
    int32 fVertexCount = 0;
    int16 fDrawList[1137];
    int32 fDrawCount = 0;
    Extra fExtras[512];
    int32 fExtraCount = 0;
    struct Quad {
        int16 v[4];
        int16 b[4];
        int8 surface[2];
        int8 diagonal;
    } fQuads[25][25];
    bool fOverflow = false;
    fl_target fTarget;
};
