#pragma once
// VHeaderView: the header strip of the project and message windows
// ("infoview"): a grey band with one line along its bottom edge, holding
// the windows' labels and controls.

#include "View.h"

class VHeaderView : public YView {
public:
    explicit VHeaderView(YRect frame);
    void Draw(YRect updateRect) override;
};
