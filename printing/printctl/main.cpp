// printctl: prints a PNG image through the print server.
//
//   printctl PRINTER DRIVER IMAGE.png X Y
//   printctl -d IMAGE.png X Y
//   printctl -a DRIVER
//
// -d prints on the current printer through its page setup and job dialogs
// (exit 1 on Cancel); -a adds a printer through the print server's "Add New
// Printer" window and the driver's own dialog, and prints the new printer's
// name (exit 1 when no printer of DRIVER was added).
//
// Makes the printer node PRINTER for DRIVER as the driver's add_printer
// would (when it does not exist yet), spools one page with the image at
// (X, Y) in 1/72 inch, one image pixel a unit, through the print job class,
// (for the inkjet driver Inkara the printer uses the first printer model of
// the model folder, common settings + "Epson", on the first parallel port),
// and waits until the print server has printed the job (exit 0), marked it
// failed or ended without printing it (exit 1). Needs a running print
// server.

#include "PrintDriver.h"

#include "Bitmap.h"
#include "File.h"
#include "PrintJob.h"
#include "View.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SystemRoot.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <algorithm>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class ImageView : public YView {
public:
    explicit ImageView(YBitmap* bitmap) : YView(bitmap->Bounds(), "image", 0, Y_WILL_DRAW), fBitmap(bitmap) {}
    void Draw(YRect) override { DrawBitmap(fBitmap, YPoint(0, 0)); }

private:
    YBitmap* fBitmap;
};

YBitmap* load_png(const char* path)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, map_system_path(std::string(path)).c_str()))
        return nullptr;
    image.format = PNG_FORMAT_BGRA;
    YBitmap* bitmap = new YBitmap(YRect(0, 0, float(image.width) - 1, float(image.height) - 1), Y_RGBA32);
    if (bitmap->InitCheck() != Y_OK
        || !png_image_finish_read(&image, nullptr, bitmap->Bits(), bitmap->BytesPerRow(), nullptr)) {
        png_image_free(&image);
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

std::string model_folder()
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    return folder + "/Epson";
}

void put_cstring(YNode* node, const char* name, const std::string& value)
{
    node->WriteAttr(name, 'CSTR', 0, value.c_str(), value.size() + 1);
}

// The inkjet driver's printer as its add-printer dialog makes it: the
// first model of the model folder, on the first parallel port.
bool InkjetAttributes(YNode* node, const std::string& printer)
{
    std::vector<std::string> models;
    if (DIR* dir = opendir(model_folder().c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                models.push_back(entry->d_name);
        closedir(dir);
    }
    if (models.empty())
        return false;
    std::sort(models.begin(), models.end());
    put_cstring(node, "_addon_path", model_folder() + "/" + models[0]);
    put_cstring(node, "Printer Name", printer);
    put_cstring(node, "Output", "parallel1");
    put_cstring(node, "status", "free");
    uint32 output = 0, memory = 10, cpu = 10;
    node->WriteAttr("_printer_output", 'ULNG', 0, &output, 4);
    node->WriteAttr("_memory_usage", 'ULNG', 0, &memory, 4);
    node->WriteAttr("_cpu_usage", 'ULNG', 0, &cpu, 4);
    return true;
}

int fail(const std::string& text)
{
    fprintf(stderr, "printctl: %s\n", text.c_str());
    return 1;
}

// Spools the image at (x, y) and waits until the server printed it.
int PrintImage(YPrintJob* job, YBitmap* bitmap, float x, float y, const std::string& label)
{
    job->BeginJob();
    ImageView view(bitmap);
    job->DrawView(&view, bitmap->Bounds(), YPoint(x, y));
    job->SpoolPage();
    job->CommitJob();
    delete bitmap;
    if (job->InitCheck() != Y_OK)
        return fail(std::string("cannot spool the job: ") + status_string(job->InitCheck()));
    const std::string spool = job->SpoolPath();
    const std::string printer = job->PrinterName();
    struct stat st;
    // The server removes the file when the driver has printed it, and marks
    // it failed when the job did not reach the printer.
    const bigtime_t deadline = system_time() + 300000000;
    for (int round = 0; system_time() < deadline; round++) {
        if (stat(spool.c_str(), &st) != 0) {
            printf("printed %s on %s\n", label.c_str(), printer.c_str());
            return 0;
        }
        YNode file(spool.c_str());
        if (printing::read_string_attr(file, "_spool/Status", 32) == "failed")
            return fail("the job did not reach the printer " + printer + "; it stays in the spool folder as failed");
        if (round % 10 == 9 && !YMessenger(Y_PRINT_SERVER_SIGNATURE).IsValid()) {
            // Gone: the job is marked failed when the server starts again.
            if (stat(spool.c_str(), &st) != 0) {
                printf("printed %s on %s\n", label.c_str(), printer.c_str());
                return 0;
            }
            return fail("the print server ended before it printed the job; it stays in the spool folder");
        }
        snooze(50000);
    }
    return fail("timed out waiting for the print server");
}

bool ParsePoint(const char* xText, const char* yText, float* x, float* y)
{
    char* end = nullptr;
    *x = strtof(xText, &end);
    bool good = end != xText && *end == '\0';
    *y = strtof(yText, &end);
    return good && end != yText && *end == '\0';
}

std::vector<std::string> PrintersOf(const std::string& driver)
{
    std::vector<std::string> names;
    const std::string folder = printing::printer_folder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            YNode node((folder + "/" + entry->d_name).c_str());
            if (printing::read_string_attr(node, "Driver Name", 128) == driver)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// -a DRIVER: the "Add New Printer" window, then the driver's dialog.
int AddPrinter(const std::string& driver)
{
    if (!printing::is_plain_name(driver))
        return fail("the driver name is a plain file name");
    YMessenger server(Y_PRINT_SERVER_SIGNATURE);
    if (!server.IsValid())
        return fail("no print server runs");
    std::vector<std::string> before = PrintersOf(driver);
    YMessage request('psap'), reply;
    if (server.SendMessage(&request, &reply) != Y_OK)
        return fail("the print server did not answer");
    for (const std::string& name : PrintersOf(driver)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            printf("%s\n", name.c_str());
            return 0;
        }
    }
    return fail("no printer of " + driver + " was added");
}

// -d IMAGE X Y: the current printer's page setup and job dialogs.
int PrintWithDialogs(const char* image, const char* xText, const char* yText)
{
    float x, y;
    if (!ParsePoint(xText, yText, &x, &y))
        return fail("X and Y are numbers");
    if (!YMessenger(Y_PRINT_SERVER_SIGNATURE).IsValid())
        return fail("no print server runs");
    YBitmap* bitmap = load_png(image);
    if (bitmap == nullptr)
        return fail(std::string(image) + ": not a PNG image");
    YPrintJob job(image);
    if (job.ConfigPage() != Y_OK || job.ConfigJob() != Y_OK) {
        delete bitmap;
        return fail("cancelled");
    }
    return PrintImage(&job, bitmap, x, y, image);
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "-a") == 0)
        return AddPrinter(argv[2]);
    if (argc == 5 && strcmp(argv[1], "-d") == 0)
        return PrintWithDialogs(argv[2], argv[3], argv[4]);
    if (argc != 6) {
        // The usage on standard output when asked for, else on standard error.
        const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
        fprintf(help ? stdout : stderr, "usage: printctl PRINTER DRIVER IMAGE.png X Y\n"
                                        "       printctl -d IMAGE.png X Y\n"
                                        "       printctl -a DRIVER\n");
        return help ? 0 : 2;
    }
    const std::string printer = argv[1], driver = argv[2];
    if (!printing::is_plain_name(printer) || !printing::is_plain_name(driver))
        return fail("printer and driver names are plain file names");
    float x, y;
    if (!ParsePoint(argv[4], argv[5], &x, &y))
        return fail("X and Y are numbers");
    if (!YMessenger(Y_PRINT_SERVER_SIGNATURE).IsValid())
        return fail("no print server runs");
    YBitmap* bitmap = load_png(argv[3]);
    if (bitmap == nullptr)
        return fail(std::string(argv[3]) + ": not a PNG image");

    const std::string folder = printing::printer_folder();
    mkdir(folder.c_str(), 0755);
    const std::string node = folder + "/" + printer;
    struct stat st;
    if (stat(node.c_str(), &st) != 0) {
        YFile file(node.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        if (file.InitCheck() != Y_OK)
            return fail("cannot make the printer " + printer);
        file.Write("\0\0\0\0", 4);
        printing::write_string_attr(&file, "Driver Name", driver);
        printing::write_string_attr(&file, "Printer Name", printer);
        printing::write_string_attr(&file, "Comments", "Made by printctl");
        if (driver == "Inkara" && !InkjetAttributes(&file, printer)) {
            unlink(node.c_str());
            return fail("no printer model in " + model_folder());
        }
    }

    YPrintJob job(argv[3]);
    job.SetPrinter(printer.c_str());
    return PrintImage(&job, bitmap, x, y, argv[3]);
}
