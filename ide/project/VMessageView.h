#pragma once
// VMessageView: the message window's list. It owns every message item in
// arrival order, shows the subset of one kind as lines of their own heights,
// counts the items per kind, and turns "previous error" and "next error"
// into a selection and an open. A double click or Enter opens a line.
//
// It lives in the message window's thread; the counts are atomics so that
// the build threads may read them without the window's lock.

#include "VLineStore.h"
#include "VMessageItem.h"

#include "ReportedText.h"
#include "View.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct FontPrefs;

class VMessageView : public YView, public YReportedText {
public:
    explicit VMessageView(YRect frame);
    ~VMessageView() override;

    // Making items from the message window's commands.
    void AddErrorRec(const ErrorRec& record);
    void AddPlugInErrors(YMessage* message);
    void AddInfoStructs(YMessage* message, bool multipleDefinitions);
    void AddItem(std::unique_ptr<VMessageItem> item);
    // The records waiting together have been added: the quoted files are
    // checked again for the next ones.
    void EndBatch() { fSources.EndBatch(); }

    void ShowKind(int32 kind);
    void DeleteKind(int32 kind);
    void HideKind(int32 kind);
    std::string CopyText() const;
    void UpdateHeights();
    void SetFontPrefs(const FontPrefs& prefs);

    int32 CountErrors() const { return fErrors.load(); }
    int32 CountWarnings() const { return fWarnings.load(); }
    int32 CountInfos() const { return fInfos.load(); }
    int32 ShownKind() const { return fShownKind; }
    int32 CountShown() const { return fLines.CountLines(); }
    const VMessageItem* ShownItemAt(int32 index) const;
    const std::vector<std::unique_ptr<VMessageItem>>& Items() const { return fItems; }
    float ShownLineHeight(int32 index) const { return fLines.LineHeight(index); }

    void SelectPreviousLine();
    void SelectNextLine();
    void InvokeLine(int32 index);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(YMessage* message) override;
    // The shown items' texts, as Copy gives them.
    std::string ReportedText() const override { return CopyText(); }

private:
    static bool Matches(const VMessageItem& item, int32 kind);
    static bool Selects(const VMessageItem& item, int32 kind);
    void AppendItem(VMessageItem* item);
    void RemoveShown(const std::vector<VMessageItem*>& gone);
    void Count(const VMessageItem& item, int32 delta);
    float HeightOf(const VMessageItem& item) const;
    void DrawLine(int32 index, YRect frame);
    void LinesChanged();
    void RedrawChanged();
    void ShowLine(int32 index);

    std::vector<std::unique_ptr<VMessageItem>> fItems;
    VLineStore fLines;   // the shown items (not owned)
    VMessageSourceCache fSources;
    std::atomic<int32> fErrors{0};
    std::atomic<int32> fWarnings{0};
    std::atomic<int32> fInfos{0};
    int32 fShownKind;
    int32 fLastClick = -1;
};
