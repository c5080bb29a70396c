#pragma once
// YPrintJob: an application's print job. Page and job set-up go through the
// print server (signature "application/x-vnd.Yeb-PSRV"), which runs the
// current printer's driver dialogs and answers with the new settings. The
// pages are spooled into a spool file: BeginJob opens it in the temporary
// folder, DrawView records a view's drawing as a picture placed on the page,
// SpoolPage ends a page, and CommitJob writes the page count and the
// attributes "_spool/Printer" and "_spool/Status" ("waiting") and renames
// the file, complete, into the spool folder, where the print server finds
// it.
//
// Spool file (little-endian): int32 magic 'YSPL', int32 page count, int32
// version 1, int64 creation time, 8 zero bytes, then the flattened
// settings message and the pages: per page an int32 record count and per
// record the point (two floats), the rectangle (four floats) and the
// picture's archive as a flattened message.
//
// Without a print server the set-up calls fail with the messenger's error
// (Y_BAD_HANDLER), and so does BeginJob unless a printer was set.

#include "Point.h"
#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>
#include <vector>

class YFile;
class YMessage;
class YView;

#define Y_PRINT_SERVER_SIGNATURE "application/x-vnd.Yeb-PSRV"

class YPrintJob {
public:
    explicit YPrintJob(const char* jobName);
    virtual ~YPrintJob();
    YPrintJob(const YPrintJob&) = delete;
    YPrintJob& operator=(const YPrintJob&) = delete;

    // The print server's page set-up ('pgst') and job set-up ('ppst') on
    // the current settings: Y_OK with the new settings, Y_CANCELED when the
    // user cancelled (or no printer was chosen), Y_SERVER_NOT_FOUND when no
    // print server runs.
    status_t ConfigPage();
    status_t ConfigJob();

    // The settings message (a copy; the caller deletes it) and setting it
    // (a copy is kept). The defaults: paper (0, 0, 612, 792), printable
    // part (36, 36, 576, 756), in 1/72 inch.
    YMessage* Settings() const;
    void SetSettings(YMessage* settings);

    // The printer that is to print the job; by default the print server's
    // current printer, asked at BeginJob.
    void SetPrinter(const char* printerName);
    const char* PrinterName() const { return fPrinter.c_str(); }

    YRect PaperRect() const;
    YRect PrintableRect() const;
    // "first_page" (default 1) and "last_page" (default -1: the last
    // page, given as the largest int32) of the settings.
    int32 FirstPage() const;
    int32 LastPage() const;

    // Opens the spool file; InitCheck tells whether it worked.
    void BeginJob();
    // Records the view's drawing of `rect` (in the view's coordinates) as
    // a picture with rect's left-top at its origin, placed at `where` on
    // the page; each shown child that `rect` reaches is recorded after it,
    // in its place, and so on down the view tree.
    void DrawView(YView* view, YRect rect, YPoint where);
    void SpoolPage();
    // Closes the spool file and hands it to the print server's spool
    // folder; InitCheck gives the outcome.
    void CommitJob();
    // Drops the job and its spool file.
    void CancelJob();
    // True while the job is open and nothing failed.
    bool CanContinue() const;
    status_t InitCheck() const { return fStatus; }
    int32 CountPages() const { return fPages; }
    // The committed spool file's path (empty before CommitJob).
    const char* SpoolPath() const { return fCommitted.c_str(); }

private:
    struct Record;
    status_t Configure(uint32 what);
    void DrawViewTree(YView* view, YRect rect, YPoint where);
    void RecordView(YView* view, YRect rect, YPoint where);
    void Fail(status_t status);
    void Close();

    std::string fName;
    std::string fPrinter;
    YMessage* fSettings;
    YFile* fFile = nullptr;
    std::string fTempPath;
    std::string fCommitted;
    std::vector<Record*> fRecords;
    int32 fPages = 0;
    status_t fStatus = Y_NO_INIT;
};
