#pragma once
// CWindow: the Ethernet card add-on's configuration window, opened by the
// Network preferences for an interface section: the card's I/O port,
// interrupt line and (ether503 only) shared-memory address as pop-up menus.
// Set writes them into the section of the settings model it was handed;
// Set, Cancel and Escape each report once through the callback and close
// the window.

#include "Window.h"

#include <string>

class YCallbackHandler;
class YPopUpMenu;
struct net_settings;

// What differs between the two builds of the add-on.
struct CardModel {
    const char* name;                     // the card's name (title)
    const char* addOn;                    // its "DEVICECONFIG"
    bool hasMemory;                       // "DEVICEMEM" is the card's
    YRect frame;                          // the window's frame
    const char* const* ports;             // the "Port" items, hexadecimal
    const char* const* irqs;              // the "IRQ" items, decimal
    YRect cancelFrame;
    YRect setFrame;
};

// Writes a card's settings into a section (made when missing).
void WriteCardSettings(const CardModel& card, const char* section, net_settings* settings, unsigned port, int irq,
    unsigned memory);

class CWindow : public YWindow {
public:
    CWindow(const CardModel& card, const char* section, net_settings* settings, YCallbackHandler* callback,
        unsigned port, int irq, unsigned memory);
    void MessageReceived(YMessage* message) override;

private:
    void Finish(int32 status);

    const CardModel& fCard;
    YPopUpMenu* fPortMenu = nullptr;
    YPopUpMenu* fIrqMenu = nullptr;
    YPopUpMenu* fMemMenu = nullptr;
    std::string fSection;
    net_settings* fSettings;
    YCallbackHandler* fCallback;
    unsigned fPort;
    int fIrq;
    unsigned fMemory;
    bool fFinished = false;
};
