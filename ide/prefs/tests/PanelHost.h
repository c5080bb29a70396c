#pragma once
// A Settings panel laid out in an offscreen bitmap of its own size, for the
// panels' tests without a window.

#include "Bitmap.h"
#include "Gallery.h"
#include "YMessage.h"

struct PanelHost {
    explicit PanelHost(color_space space) : bitmap(YRect(0, 0, 399, 274), Y_BITMAP_ACCEPTS_VIEWS, space) {}
    template <typename Panel>
    Panel* Add()
    {
        auto* panel = new Panel(nullptr, bitmap.Bounds());
        bitmap.AddChild(panel);
        bitmap.Lock();
        panel->AttachedToWindow();
        bitmap.Unlock();
        return panel;
    }
    // Loads the panel with the settings record in `message`, as the window
    // does (under the lock), and draws the bitmap.
    template <typename Panel>
    void Show(Panel* panel, YMessage* message)
    {
        bitmap.Lock();
        panel->SetData(message);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
    }
    YBitmap bitmap;
};
