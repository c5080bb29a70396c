#pragma once
// The Printer Access Protocol client: prints a file to a printer found by
// name, feeding it as the printer asks, over ATP transactions.

#include "talkara/NBP.h"

#include <atomic>

struct ATPEndpoint;

// Called after each piece read from the file, with the printer's flow
// quantum.
typedef void (*PAPProgress)(void* cookie, int32 quantum);

constexpr int32 kPAPPiece = 512;
constexpr int32 kPAPMaxQuantum = 8;

struct PAPConnection {
    uint8 connectionID = 0;
    uint8 printerQuantum = 0;
    uint8 ownQuantum = kPAPMaxQuantum;
    AtAddress connection {};     // the printer's connection socket
    uint8 request[8] = {};       // user bytes and data of the last request taken
    NBPEntry printer {};         // from the last lookup: the listening socket
    ATPEndpoint* status = nullptr;
    uint8 sendBuffers[kPAPMaxQuantum][4 + kPAPPiece] = {};
    uint8 receiveBuffers[kPAPMaxQuantum][4 + kPAPPiece] = {};
    int32 sendSizes[kPAPMaxQuantum] = {};
    int32 dataRequested = 0;
    uint8 requesterSocket = 0;
    uint16 sequence = 0;
    std::atomic<int32> abort {0};   // any value but 0 stops the transfer
};

// 0 when the printer closed the job cleanly; -1 on failure; or the errno
// of a failed name lookup.
int PAPPrint(PAPConnection* connection, int fd, const char* printerName, PAPProgress progress, void* cookie);
// Stops a transfer in progress within about a second (from any thread).
void PAPCancel(PAPConnection* connection);
