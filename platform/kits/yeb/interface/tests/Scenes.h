#pragma once
// Drawing scenes shared by the pixel tests and the picture tests: each one
// draws through a drawing context only, so it can be drawn directly or
// recorded into a picture and replayed.

#include <DrawingContext.h>

void DrawLinesScene(YDrawingContext& c);
void DrawShapesScene(YDrawingContext& c);
void DrawCurvesScene(YDrawingContext& c);
void DrawPolygonsScene(YDrawingContext& c);
void DrawTextScene(YDrawingContext& c);
void DrawClippedScene(YDrawingContext& c);
// A background of colour bands for the drawing-mode tests (64 x 48).
void DrawModeBackground(YDrawingContext& c);
// The shapes drawn over the background in each mode.
void DrawModeForeground(YDrawingContext& c);
