#pragma once
// Glyphsmith's message codes and the layout its windows share.

#include <ground/Types.h>

inline constexpr const char* kGlyphsmithSignature = "application/x-vnd.Yeb-GLYF";

enum : uint32 {
    kNewWindow = 0x80,      // a new untitled window (application)
    kShowOpenPanel = 0x81,  // an Open panel (application)
    kWindowClosed = 0x82,   // an icon window closed (application)
    kSaveIcons = 0x100,
    kSaveIconsAs = 0x101,
    kUndo = 0x104,
    kCut = 0x105,
    kCopy = 0x106,
    kPaste = 0x107,
    kClear = 0x108,
    kSelectAll = 0x109,
    kCreateIcon = 0x10A,
    kDeleteIcon = 0x10B,
    kPenSize = 0x10C,       // the size is the invoking item's label
    kModeCopy = 0x10D,      // ... kModeMax: the drawing modes in menu order
    kModeMax = 0x115,
    kRawPixels = 0x200,     // "icon32" and "icon16" bytes from other programs
    kEndLabelEdit = 0x201,  // "save" (bool)
    kSavePanelAnswer = 'SAVE',
};

// The parameter window's controls.
enum : uint32 {
    kParamFirstEntered = 0x80,
    kParamSecondEntered = 0x81,
    kParamOK = 0x82,
    kParamCancel = 0x83,
};

// Tools, as the tool palette's cells select them.
enum : int16 {
    kToolSelect = 0,
    kToolOvalSelect = 1,
    kToolEraser = 2,
    kToolPencil = 3,
    kToolEyedropper = 4,
    kToolFill = 5,
    kToolMagnifier = 6,
    kToolLine = 7,
    kToolFilledRect = 8,
    kToolRect = 9,
    kToolFilledRoundRect = 10,
    kToolRoundRect = 11,
    kToolFilledEllipse = 12,
    kToolEllipse = 13,
    kToolFilledArc = 14,
    kToolArc = 15,
    kToolFilledTriangle = 16,
    kToolTriangle = 17,
};
