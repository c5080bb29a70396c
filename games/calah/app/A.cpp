/*
 * Joins the application to its window by two connected nodes: the window gets one end, the other
 * is bound here, so what the window posts arrives in MessageReceived. There a message opens the
 * rules, sets the cursor for the side to move, or quits. Cursor messages carry a sequence number,
 * kept in gLastSequence, which tells a late busy cursor from a current one.
 */
#include "A.h"

#include "CalahDefs.h"
#include "Rules.h"
#include "W.h"

#include "Cursor.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstdlib>

using namespace calah;

namespace {

// The busy cursor: the outline of an X of two crossing bars, its mask the
// bars' insides. Size 16, depth 1, hot spot (8, 8), image then mask.
const uint16 kBusyImage[16] = {0x6006, 0x9009, 0x8811, 0x4422, 0x2244, 0x1188, 0x0810, 0x0420, 0x0420, 0x0810, 0x1188,
    0x2244, 0x4422, 0x8811, 0x9009, 0x6006};
const uint16 kBusyMask[16] = {0x0000, 0x6006, 0x700E, 0x381C, 0x1C38, 0x0E70, 0x07E0, 0x03C0, 0x03C0, 0x07E0, 0x0E70,
    0x1C38, 0x381C, 0x700E, 0x6006, 0x0000};

struct BusyCursor {
    uint8 bytes[68];
    BusyCursor()
    {
        bytes[0] = 16;
        bytes[1] = 1;
        bytes[2] = 8;
        bytes[3] = 8;
        for (int row = 0; row < 16; row++) {
            // High byte first: image row 0, 0x6006, becomes 0x60 at 4 and 0x06 at 5. The image
            // ends at 35, so the mask fills 36 to 67.
            bytes[4 + 2 * row] = uint8(kBusyImage[row] >> 8);
            bytes[5 + 2 * row] = uint8(kBusyImage[row]);
            bytes[36 + 2 * row] = uint8(kBusyMask[row] >> 8);
            bytes[37 + 2 * row] = uint8(kBusyMask[row]);
        }
    }
};
const BusyCursor kBusy;

const YPoint kWindowAt(10, 40);

// The sequence number of the last cursor message obeyed; the
// application's thread only.
uint32 gLastSequence = 0;

}   // namespace

A::A() : YApplication(kSignature)
{
    // The stones' random angles in Board::SetCount come from this seed.
    srand(unsigned(find_thread(nullptr)));
}

A::~A() = default;

void A::ReadyToRun()
{
    RNode link;
    link.Connect(fNode);
    new W(link, kWindowAt);
    fNode.Bind(nullptr, this, "A");
}

void A::MessageReceived(YMessage* message)
{
    int32 sequence = 0;
    switch (message->what) {
        case kRules:
            new Rules();
            return;
        case kHuman:
            message->FindInt32(kField, &sequence);
            gLastSequence = uint32(sequence);
            SetCursor(Y_HAND_CURSOR);
            return;
        case kMachine:
            message->FindInt32(kField, &sequence);
            // Once a human turn numbered 5 is obeyed, a machine message numbered 4 is dropped and
            // the hand cursor stays.
            if (uint32(sequence) > gLastSequence) {
                gLastSequence = uint32(sequence);
                SetCursor(kBusy.bytes);
            }
            return;
        case kEndOfInput:
            Quit();
            return;
        default:
            YApplication::MessageReceived(message);
    }
}
