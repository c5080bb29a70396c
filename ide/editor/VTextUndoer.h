#pragma once
// Undo records of the IDE's editing view. Each record copies the bytes it
// needs (never a pointer into the text) and works through the view's
// Select, Delete and Insert, so undoing and redoing restyle like any edit.
// Records belong to one view and are used on its window's thread only.

#include <ground/Types.h>

#include <string>
#include <vector>

class VIDETextView;

// The state of an Undo or Redo menu item as the records label it.
struct VUndoItem {
    std::string label;
    uint32 command = 0;
    bool enabled = false;
};

class VTextUndoer {
public:
    explicit VTextUndoer(VIDETextView* view);
    virtual ~VTextUndoer();
    VTextUndoer(const VTextUndoer&) = delete;
    VTextUndoer& operator=(const VTextUndoer&) = delete;

    virtual void Redo();
    virtual void Undo();
    virtual bool CanRedo() const;
    virtual bool CanUndo() const;
    virtual void UpdateItem(VUndoItem* item);
    virtual void SetUndoLabel(VUndoItem* item);
    virtual void SetRedoLabel(VUndoItem* item);
    virtual void UndoChange();
    virtual void RedoChange() = 0;
    virtual void AppendName(std::string& name) const = 0;

    bool InEffect() const { return fInEffect; }
    int32 Start() const { return fStart; }
    int32 End() const { return fEnd; }
    const std::string& ReplacedText() const { return fReplaced; }

protected:
    void TakeSelection();

    VIDETextView* fView;
    bool fInEffect = true;
    std::string fReplaced;
    int32 fStart = 0;
    int32 fEnd = 0;
};

class VCutUndoer : public VTextUndoer {
public:
    explicit VCutUndoer(VIDETextView* view) : VTextUndoer(view) {}
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Cut"; }
};

class VPasteUndoer : public VTextUndoer {
public:
    explicit VPasteUndoer(VIDETextView* view);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Paste"; }

private:
    std::string fPasted;
};

class VClearUndoer : public VTextUndoer {
public:
    VClearUndoer(VIDETextView* view, int32 endAfterUndo = -1);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Clear"; }

private:
    int32 fEndAfterUndo;
};

class VDragUndoer : public VTextUndoer {
public:
    VDragUndoer(VIDETextView* view, const char* text, int32 length, int32 dropOffset, bool move);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Drag"; }

private:
    int32 DropPlace() const;

    std::string fDropped;
    int32 fDropOffset;
    bool fMove;
};

class VIndentUndoer : public VTextUndoer {
public:
    VIndentUndoer(VIDETextView* view, bool right);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Indent"; }

private:
    bool Unchanged() const { return fStartAfter == fStart && fEndAfter == fEnd; }

    std::string fTextAfter;
    int32 fStartAfter = 0;
    int32 fEndAfter = 0;
    bool fRight;
};

class VInsertUndoer : public VTextUndoer {
public:
    VInsertUndoer(VIDETextView* view, const char* text, int32 length);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Insert"; }

private:
    std::string fInserted;
};

// One run of typing: the bytes it replaced (growing at both ends as the user
// deletes past the run) and the range its typed bytes occupy now.
class VTypingUndoer : public VTextUndoer {
public:
    explicit VTypingUndoer(VIDETextView* view);
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Typing"; }

    virtual void Restart();
    virtual void WillType(int32 count);
    virtual void DidType(int32 count);
    virtual void WillDeleteBefore();
    virtual void WillDeleteAfter();
    virtual void SetText(const char* text);
    // True when the selection is not a caret at the end of the run.
    bool CaretMoved() const;

    int32 TypingStart() const { return fTypingStart; }
    int32 TypingEnd() const { return fTypingEnd; }

private:
    std::string fTyped;
    int32 fTypingStart;
    int32 fTypingEnd;
    int32 fUndoCount = 0;
};

// The steps of one editor add-on run, undone newest first.
class VAddOnUndoer : public VTextUndoer {
public:
    explicit VAddOnUndoer(VIDETextView* view);
    ~VAddOnUndoer() override;
    void UndoChange() override;
    void RedoChange() override;
    void AppendName(std::string& name) const override { name += "Addon Action"; }

    void AddUndoer(VTextUndoer* step);   // takes ownership
    int32 CountSteps() const { return int32(fSteps.size()); }

private:
    std::vector<VTextUndoer*> fSteps;   // owned, oldest first
};
