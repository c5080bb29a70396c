#pragma once
// The dump of one block: 16 bytes a row, an offset column, the bytes in
// hexadecimal and as characters, with a caret, a selection and editing in
// place. It never changes the block's length nor touches storage.

#include "ReportedText.h"
#include "View.h"

class TProbeWindow;

class TContentView : public YView, public YReportedText {
public:
    TContentView(YRect frame, uint8* buffer, int32 length, int32 base, bool readOnly, int32 fontSize);
    ~TContentView() override;

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void MakeFocus(bool focused = true) override;
    void MessageReceived(YMessage* message) override;
    // The dump as it shows, a row a line; the selection as "start,end".
    std::string ReportedText() const override;
    std::string ReportedValue() const override;

    void SetData(uint8* buffer, int32 length, bool readOnly, bool changed);
    bool IsDirty() const { return fChanged != 0; }
    void SetDirty(bool changed) { fChanged = changed ? 1 : 0; }
    void GetSelection(int32* start, int32* end) const;
    void Select(int32 start, int32 end);
    void ScrollToOffset(int32 offset);
    void SetBase(int32 base);
    void SetFontSize(int32 size);
    void GetContentSize(float* width, float* height) const;
    float LineHeight() const;
    void SetWindowActive(bool active);
    int32 ActiveColumn() const { return fActive; }
    int32 Length() const { return fLength; }
    const uint8* Buffer() const { return fBuffer; }

private:
    float CharWidth() const;
    // Inverts (active column) or outlines the selection; `on` false erases.
    void DrawHighlight(bool on);
    void InvalidateByte(int32 index);
    void SetActiveColumn(int32 column);
    void ApplyFit();
    void Moved(int32 end);
    TProbeWindow* Probe() const;

    uint8 fHalfByte = 0;
    uint8 fChanged = 0;
    uint8 fReadOnly = 0;
    int32 fBase;
    int32 fActive = 2;
    int32 fFontSize;
    int32 fLastReported;
    int32 fLength;
    int32 fCaret = 0;
    int32 fSavedColumn = 0;
    int32 fExtent = 0;
    uint8* fBuffer;
};
