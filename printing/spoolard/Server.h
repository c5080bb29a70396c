#pragma once
// Spoolard, the print server: keeps the current printer, answers the print
// job class's requests by calling the printer drivers' entry points on
// threads of their own, and every three seconds hands one waiting spool
// file to its printer's driver.

#include "YApplication.h"

#include <ground/Types.h>

#include <mutex>
#include <string>

class YFile;
class YMessage;
class YNode;

#define SPOOLARD_SIGNATURE "application/x-vnd.Yeb-PSRV"

class YServer : public YApplication {
public:
    YServer();
    ~YServer() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Pulse() override;

    // The printer creation window's step: 1 added and made current, 0 no
    // printer or not made current, -1 the driver does not load.
    int32 RunAddPrinter(const char* driverName);

    std::string CurrentPrinter();

private:
    struct AsyncRequest;
    struct DriverCall;
    struct Job;

    void MakeFolders();
    void ReadCurrentPrinter();
    void WriteCurrentPrinter(const std::string& name);
    void ResetPrinters();
    void RecoverJobs();

    void DriverList(YMessage* request);
    void StartAsync(uint32 what, YMessage* request);
    static status_t AsyncThread(void* data);
    void PageDialog(YMessage* request, bool page);
    void SelectPrinter(YMessage* request);
    void AddPrinter(YMessage* request);

    YNode* OpenPrinter(const std::string& name);
    bool PrinterIsFree(YNode* node);
    YMessage* CallConfig(YNode* printer, YMessage* request, const char* entry);
    static status_t ConfigThread(void* data);
    bool StartJob(YFile* file, YNode* printer, const std::string& path);
    static status_t TakeJobThread(void* data);

    std::mutex fNameLock;   // fPrinterName and "printer_data"
    std::string fPrinterName;
    std::string fSpoolPath;
    std::string fPrinterDataPath;
    std::string fPrintersPath;
};

extern YServer* gServer;
