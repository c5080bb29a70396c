#pragma once
// TStatusWindow: Postwick's "E-mail Status" window. It shows a StatusModel
// (the counts, the status line and progress bar, the log) and listens to
// it, so the application changes only the model; the window's own controls
// ("Check Now", the Log box, Command+W) act through messages and the model.

#include "StatusModel.h"

#include "ReportedText.h"

#include "View.h"
#include "Window.h"

class YBitmap;
class YButton;
class YCheckBox;
class YScrollView;
class YTextView;

class TStatusView : public YView, public YReportedText {
public:
    TStatusView(YRect frame, StatusModel* model);
    ~TStatusView() override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    // The count text, a line end and the status line.
    std::string ReportedText() const override;

    void DrawCounts();
    void DrawStatus();
    // Whether the bar shows and its filled width moved since last drawn.
    bool BarChanged() const;
    void EmptyLog();
    void AppendLog(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd);
    YTextView* LogView() const { return fLog; }

private:
    void DrawIcon();
    void DrawBarFill();
    int32 BarColumn() const;

    StatusModel* fModel;
    int32 fLastColumn = -1;
    YBitmap* fIcon;
    YButton* fCheckNow;
    YCheckBox* fLogBox;
    YTextView* fLog;
    YScrollView* fScroll;
};

class TStatusWindow : public YWindow, public StatusModel::Listener {
public:
    // The frame, shown or hidden and the Log box come from the model; the
    // window starts hidden unless the model shows.
    explicit TStatusWindow(StatusModel* model);
    ~TStatusWindow() override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void FrameMoved(YPoint where) override;

    void StatusChanged(StatusModel::Change change) override;
    void LogAppended(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd) override;

private:
    StatusModel* fModel;
    TStatusView* fView;
};
