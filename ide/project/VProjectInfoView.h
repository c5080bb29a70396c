#pragma once
// VProjectInfoView: the status line at the bottom of a project window: the
// file count, a build's progress or the name being typed, in a bevelled
// frame. A click opens the menu of the project file's folders.

#include "StringView.h"

class VProjectInfoView : public YStringView {
public:
    VProjectInfoView(YRect frame, const char* text, uint32 resizingMode);
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
};
