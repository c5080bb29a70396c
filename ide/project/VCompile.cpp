/*
 * Runs compilers and linkers as separate teams and brings their results back to the project. A
 * tool that speaks the protocol talks over two ports to Serve; a plain tool writes into a
 * temporary file that WaitForTool reads after its exit. Both report through the same virtual
 * handlers, finish in Done and then delete the job from its own thread. The generator walks a list
 * of source lines and keeps as many jobs going as it has slots; Done gives a job's slot back
 * through ReleaseSlot. A run needs VCompileGenerator::Start first and Resume after it.
 */
#include "VCompile.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "MessageRecords.h"
#include "VBuildCommander.h"
#include "VFileCache.h"
#include "VMessageWindow.h"
#include "VProjectLine.h"
#include "VPlugInKeeper.h"
#include "VProjectView.h"
#include "YMessenger.h"

#include "File.h"
#include "YList.h"
#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace tool_protocol;

extern char** environ;

namespace {

// How often a serve thread looks whether its tool still lives.
constexpr bigtime_t kServePoll = 200000;

// The fixed script of the plain-tool road: the output file, the tool and
// its arguments arrive as positional parameters and are never parsed by the
// shell.
constexpr const char* kPlainToolScript = "out=\"$1\"; shift; exec \"$@\" >\"$out\" 2>&1";

// Prefers the sh in the IDE's own commands folder and falls back to /bin/bash when that folder is
// not set or holds no such regular file. stat follows links, so a link to a shell counts too.
std::string ShellPath()
{
    const std::string& commands = TheIDEFolders().systemCommands;
    struct stat st;
    if (!commands.empty()) {
        const std::string sh = commands + "/sh";
        if (::stat(sh.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return sh;
    }
    return "/bin/bash";
}

// A team bears the id of its main thread, which is why fTool can be passed here as a team and to
// resume_thread, send_signal and wait_for_thread as a thread.
bool TeamAlive(team_id team)
{
    team_info info;
    return get_team_info(team, &info) == Y_OK;
}

}  // namespace

// ---- VCompile

VCompile::VCompile(const std::string& toolPath, std::vector<std::string> args, bool speaksProtocol)
    : fCompileArea(-1), fFileCache(nullptr), fCachedArea(-1), fCachedOffset(0), fStatus(Y_OK), fTool(-1),
      fServeThread(-1), fWaitThread(-1), fFromPort(-1), fToPort(-1), fTempNumber(-1), fDone(false),
      fSpeaksProtocol(speaksProtocol), fToolPath(toolPath), fArgs(std::move(args)), fLock("compile")
{
    Prepare();
}

// Loads the tool and spawns the thread that will attend it, but lets neither run; Start does that.
// On failure the reason stays in fStatus and both thread ids stay negative, which makes Start
// refuse the job. Handing out this from the constructor works only because the new thread is still
// suspended.
void VCompile::Prepare()
{
    YEntry entry(fToolPath.c_str());
    struct stat st;
    if (fToolPath.empty() || ::stat(entry.HostPath().c_str(), &st) != 0) {
        fStatus = Y_ENTRY_NOT_FOUND;
        fDone = true;
        ErrorRec record;
        const std::string text = "Couldn't find tool:\n" + fToolPath;
        BuildErrorRec(&record, text.c_str(), text.size(), false);
        VMessageWindow::PostErrorMessage(record, false);
        return;
    }
    const std::string hostTool = entry.HostPath();
    if (fSpeaksProtocol) {
        fToPort = create_port(kToPortCapacity, "To Compiler");
        fFromPort = create_port(kFromPortCapacity, "From Compiler");
        if (fToPort < 0 || fFromPort < 0) {
            fStatus = fToPort < 0 ? fToPort : fFromPort;
            if (fToPort >= 0)
                delete_port(fToPort);
            if (fFromPort >= 0)
                delete_port(fFromPort);
            // Negative ids tell the destructor that there is no port left to delete.
            fToPort = fFromPort = -1;
            fDone = true;
            return;
        }
        char ports[32];
        // The port the tool writes to comes first: with fFromPort 12 and fToPort 15 the tool gets
        // "12,15". Two 32-bit ids of at most 11 characters, the comma and the closing zero take 24
        // bytes, so 32 are enough.
        std::snprintf(ports, sizeof ports, "%ld,%ld", long(fFromPort), long(fToPort));
        fArgv = {hostTool, kOptionName, ports};
        fArgv.insert(fArgv.end(), fArgs.begin(), fArgs.end());
    } else {
        YEntry temp;
        fTempNumber = MakeTempFileEntry(&temp, nullptr, true);
        if (fTempNumber < 0) {
            fStatus = fTempNumber;
            fDone = true;
            return;
        }
        fOutputPath = temp.HostPath();
        // After the script, "sh" becomes $0, the output path $1 and the tool with its arguments
        // the rest. For a tool T with argument x.c the shift leaves "$@" as T x.c. Because of exec
        // the tool takes the shell's place in the same team, so signals sent to fTool reach it and
        // its exit value is the one waited for.
        fArgv = {ShellPath(), "-c", kPlainToolScript, "sh", fOutputPath, hostTool};
        fArgv.insert(fArgv.end(), fArgs.begin(), fArgs.end());
    }
    fArgs.clear();
    // These pointers lead into the strings of fArgv, which must not change before load_image
    // returns. The closing null is not part of the count passed along.
    std::vector<const char*> argv;
    for (const std::string& arg : fArgv)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    fTool = load_image(int32(fArgv.size()), argv.data(), const_cast<const char**>(environ));
    if (fTool < 0) {
        fStatus = fTool;
        // The error has moved to fStatus; other code takes any fTool of 0 or more for a tool that
        // exists.
        fTool = -1;
        fDone = true;
        ErrorRec record;
        const std::string text = "Couldn't start tool:\n" + fToolPath + "\nError = " + std::to_string(fStatus) + ".";
        BuildErrorRec(&record, text.c_str(), text.size(), false);
        VMessageWindow::PostErrorMessage(record, false);
        return;
    }
    if (fSpeaksProtocol)
        fServeThread = spawn_thread(&VCompile::ServeEntry, "CompileServe", 10, this);
    else
        fWaitThread = spawn_thread(&VCompile::WaitEntry, "CompileWait", 10, this);
    const thread_id thread = fSpeaksProtocol ? fServeThread : fWaitThread;
    if (thread < 0) {
        // Without a thread to attend it the loaded tool would stay behind suspended, so it is
        // killed and waited for here.
        kill_team(fTool);
        status_t ignored;
        wait_for_thread(fTool, &ignored);
        fTool = -1;
        fStatus = thread;
        fServeThread = fWaitThread = -1;
    }
}

// By the usual end, Done has already released the cached file and this release finds nothing to
// do. That matters because the generator may delete the cache as soon as the slot is back, which
// can be before this destructor runs.
VCompile::~VCompile()
{
    fLock.Lock();
    ReleaseCachedFile();
    fLock.Unlock();
    if (fToPort >= 0)
        delete_port(fToPort);
    if (fFromPort >= 0)
        delete_port(fFromPort);
}

status_t VCompile::Start()
{
    const thread_id thread = fSpeaksProtocol ? fServeThread : fWaitThread;
    if (thread < 0)
        return fStatus != Y_OK ? fStatus : Y_ERROR;
    // The tool first: the wait thread's wait_for_thread resumes a tool
    // still new, and a resume of a running one fails, which reported a
    // started job as failed while its thread ran on.
    status_t status = fTool >= 0 ? resume_thread(fTool) : Y_OK;
    if (status == Y_OK)
        status = resume_thread(thread);
    return status;
}

// Can be called repeatedly: the area id is set to -1 after the release, so the same file is not
// given back twice.
void VCompile::ReleaseCachedFile()
{
    if (fFileCache != nullptr && fCachedArea >= 0)
        fFileCache->ReleaseFile(fCachedArea, fCachedOffset);
    fCachedArea = -1;
}

// Only asks the tool to stop; the job goes on until its thread has seen the end. fStatus is set to
// Y_ERROR so that WaitForTool counts the job as failed whatever exit value the tool leaves.
status_t VCompile::Kill()
{
    fLock.Lock();
    if (fTool >= 0)
        send_signal(fTool, Y_SIGINT);
    fStatus = Y_ERROR;
    fLock.Unlock();
    // The serve or wait thread sees the tool end and finishes the job, even
    // when the tool has already gone: it alone ends and deletes it.
    return Y_OK;
}

status_t VCompile::HandleFileRequest(const FileRequest&, ToolReply* reply)
{
    // Link jobs serve no files.
    reply->status = kFileNotFound;
    return kFileNotFound;
}

// This and the following handlers are defaults for jobs that have no use for a given report; the
// subclasses override the ones they need.
status_t VCompile::HandleMessage(const ErrorRec&, size_t)
{
    return Y_OK;
}

// The order matters. ReleaseSlot comes last because with the last slot back the generator thread
// goes on to delete the file cache, which ReleaseCachedFile still needs. The subclasses extend
// this method and call it for the common part. A job that is in no slot passes through ReleaseSlot
// without effect.
void VCompile::Done(bool ok, status_t status)
{
    ReleaseCachedFile();
    fDone = true;
    fStatus = ok ? Y_OK : (status != Y_OK ? status : Y_ERROR);
    VCompileGenerator::ReleaseSlot(this);
}

void VCompile::HandleResults(const ToolResults&)
{
}

void VCompile::HandleOutputArea(area_id, int32)
{
}

status_t VCompile::ParseOutput(const char*)
{
    return Y_OK;
}

void VCompile::GetSizes(int32*, int32*)
{
}

void VCompile::PlainToolSucceeded()
{
}

int32 VCompile::ServeEntry(void* data)
{
    static_cast<VCompile*>(data)->Serve();
    return 0;
}

int32 VCompile::WaitEntry(void* data)
{
    static_cast<VCompile*>(data)->WaitForTool();
    return 0;
}

// Answers the tool's messages until kEnd, a port error or the tool's death ends the loop, then
// waits for the team and deletes the job. fLock is held while a message is handled, so Kill waits
// until that message is done.
void VCompile::Serve()
{
    std::vector<uint8> buffer(kMaxToolMessage);
    status_t error = Y_OK;
    bool toolGone = false;
    while (!fDone) {
        int32 code = 0;
        const ssize_t size = read_port_etc(fFromPort, &code, buffer.data(), buffer.size(), Y_RELATIVE_TIMEOUT,
            kServePoll);
        // The tool is checked only when no message came within the poll time. Messages it left in
        // the port before dying are therefore still handled first.
        if (size == Y_TIMED_OUT || size == Y_INTERRUPTED) {
            // A tool that died without saying so ends its job.
            if (fTool >= 0 && !TeamAlive(fTool)) {
                toolGone = true;
                error = Y_ERROR;
                break;
            }
            continue;
        }
        if (size < 0) {
            error = status_t(size);
            break;
        }
        fLock.Lock();
        status_t status = Y_OK;
        switch (code) {
        case kFileRequest: {
            FileRequest request{};
            // A message shorter than the record leaves zeros in the rest and a longer one is cut.
            // The name is then closed by hand, since the tool need not have sent a terminator.
            std::memcpy(&request, buffer.data(), std::min<size_t>(size_t(size), sizeof request));
            request.name[sizeof request.name - 1] = '\0';
            ToolReply reply{};
            reply.two = 2;
            reply.cacheArea = -1;
            const status_t found = HandleFileRequest(request, &reply);
            if (found != Y_OK)
                reply.status = found;
            status = write_port(fToPort, kFileReply, &reply, sizeof reply);
            if (status >= 0 || reply.status >= 0)
                status = Y_OK;
            break;
        }
        case kMessage:
            // The message must hold at least one byte of text and fit the record. Its last text
            // byte is overwritten with zero: with 6 bytes of text after the header, text[5]
            // becomes the terminator.
            if (size_t(size) > kErrorRecHeader && size_t(size) <= sizeof(ErrorRec)) {
                ErrorRec record{};
                std::memcpy(&record, buffer.data(), size_t(size));
                record.text[size_t(size) - kErrorRecHeader - 1] = '\0';
                status = HandleMessage(record, size_t(size));
            }
            break;
        case kEnd:
            if (size >= ssize_t(sizeof(EndRecord))) {
                EndRecord end;
                std::memcpy(&end, buffer.data(), sizeof end);
                // Done takes the generator's lock in ReleaseSlot, while Stop holds that lock and
                // takes fLock in Kill. Calling Done with fLock held would let the two threads wait
                // for each other for good.
                fLock.Unlock();
                Done(end.ok != 0, end.status);
                fLock.Lock();
            }
            break;
        case kOutputArea: {
            if (size >= ssize_t(sizeof(OutputAreaRecord))) {
                OutputAreaRecord record;
                std::memcpy(&record, buffer.data(), sizeof record);
                HandleOutputArea(record.area, record.size);
            }
            const int32 one = 1;
            // Sent only after HandleOutputArea has returned, so the text has been passed on by the
            // time the tool hears that it was taken.
            status = write_port(fToPort, kOutputTaken, &one, sizeof one);
            break;
        }
        case kResults:
            if (size >= ssize_t(sizeof(ToolResults))) {
                ToolResults results;
                std::memcpy(&results, buffer.data(), sizeof results);
                HandleResults(results);
            }
            break;
        case kCompileAreaRequest: {
            const int32 area = GetCompileArea();
            status = write_port(fToPort, kCompileAreaReply, &area, sizeof area);
            break;
        }
        case kOptionsRequest: {
            const ToolOptions options = FixedToolOptions();
            status = write_port(fToPort, kOptionsReply, &options, sizeof options);
            break;
        }
        default:
            break;
        }
        fLock.Unlock();
        if (status < 0) {
            error = status;
            break;
        }
    }
    // The loop was left without a usable kEnd, so the job ends as failed here. Otherwise its slot
    // would never come back and the generator would wait forever.
    if (!fDone)
        Done(false, error != Y_OK ? error : Y_ERROR);
    if (fTool >= 0) {
        // A tool that outlives the conversation is told to stop, as the wait below lasts until it
        // has ended.
        if (!toolGone && TeamAlive(fTool))
            send_signal(fTool, Y_SIGINT);
        status_t exitValue;
        wait_for_thread(fTool, &exitValue);
    }
    fLock.Lock();
    fServeThread = -1;
    fTool = -1;
    fLock.Unlock();
    delete this;
}

// Brings a plain tool's run into the form Serve gets from the protocol: the exit value becomes the
// status, the output goes through ParseOutput, and a ToolResults record is made up for
// HandleResults. Exit value 0 with an error found in the output gives Y_ERROR; an exit value of 1
// stays 1.
void VCompile::WaitForTool()
{
    status_t exitValue = 0;
    if (wait_for_thread(fTool, &exitValue) != Y_OK)
        exitValue = 0;
    fLock.Lock();
    fTool = -1;
    fWaitThread = -1;
    fLock.Unlock();
    status_t status = exitValue;
    if (fStatus == Y_ERROR)
        status = Y_ERROR;   // killed
    struct stat st;
    if (::stat(fOutputPath.c_str(), &st) == 0) {
        if (st.st_size > 0 && S_ISREG(st.st_mode)) {
            // The output is read whole, bounded by the file's own size.
            const size_t size = size_t(std::min<off_t>(st.st_size, off_t(64) << 20));
            std::string text(size, '\0');
            FILE* file = std::fopen(fOutputPath.c_str(), "rb");
            size_t got = 0;
            if (file != nullptr) {
                got = std::fread(text.data(), 1, size, file);
                std::fclose(file);
            }
            // fread can deliver less than the size asked for, and nothing at all if the file did
            // not open; the text is cut to what really arrived.
            text.resize(got);
            if (got > 0 && ParseOutput(text.c_str()) != Y_OK && status == Y_OK)
                status = Y_ERROR;
        }
        ::unlink(fOutputPath.c_str());
    }
    // The fields after the status start at -1, and GetSizes fills in the two sizes only after a
    // success.
    ToolResults results{status, -1, -1, -1};
    if (status == Y_OK) {
        GetSizes(&results.codeSize, &results.dataSize);
        // Has to come before HandleResults, which hands the dependencies collected here to the
        // source line.
        PlainToolSucceeded();
    }
    HandleResults(results);
    Done(status == Y_OK, status);
    delete this;
}

// ---- VCompilerObj

VCompilerObj::VCompilerObj(VSourceFileLine* line, const std::string& toolPath, const std::string& sourcePath,
    std::vector<std::string> args, bool speaksProtocol, VProjectView* view, int32 action)
    : VCompile(toolPath, std::move(args), speaksProtocol), fDependencies(50, true), fLine(line), fView(view),
      fAction(action), fResultsReceived(false)
{
    // Keeps only the last part of the path: "/src/a.cpp" gives "a.cpp", and a path without a slash
    // is taken whole. HandleOutputArea uses it as the title when the job has no source line.
    const size_t slash = sourcePath.find_last_of('/');
    fName.SetTo(slash == std::string::npos ? sourcePath.c_str() : sourcePath.c_str() + slash + 1);
}

VCompilerObj::~VCompilerObj() = default;

// Answers an include request with a path and, if the cache has the file, with the area and offset
// of its contents. Along the way it builds fDependencies, the list the source line receives at the
// end. A file already in that list is marked alreadyGiven and not added again.
status_t VCompilerObj::HandleFileRequest(const FileRequest& request, ToolReply* reply)
{
    const bool system = request.systemInclude != 0;
    int32 index;
    if (fDependencies.FindFile(request.name, system, &index)) {
        VSourceFile* record = fDependencies.ItemAt(index);
        reply->status = Y_OK;
        reply->alreadyGiven = 1;
        const std::string path = record->Path();
        std::strncpy(reply->path, path.c_str(), sizeof reply->path - 1);
    } else {
        VSourceFile* record = nullptr;
        bool foundSystem = system;
        ToolReply answer{};
        if (fView->LookUpIncludeFile(request, &answer, &record, &foundSystem) != Y_OK || record == nullptr) {
            reply->status = kFileNotFound;
        } else {
            reply->status = Y_OK;
            std::memcpy(reply->path, answer.path, sizeof reply->path);
            // The lookup may find the file as the other kind than asked for, say a system header
            // for a project include. The list is searched again under the kind found, or the same
            // file would be entered twice.
            if (foundSystem != system && fDependencies.FindFile(request.name, foundSystem, &index)) {
                reply->alreadyGiven = 1;
            } else {
                fDependencies.AddFile(record);
                reply->alreadyGiven = 0;
            }
        }
    }
    // A job holds one cached file at a time. The former one is given back before the next is
    // fetched, so its area and offset count only until the tool's next request.
    ReleaseCachedFile();
    reply->cacheArea = -1;
    if (reply->status == Y_OK && fFileCache != nullptr) {
        area_id area;
        int32 offset;
        // If the cache cannot supply the file, cacheArea stays -1 and the reply carries the path
        // alone.
        if (fFileCache->GetFile(&area, &offset, request.name, system) == Y_OK) {
            reply->cacheArea = area;
            reply->cacheOffset = offset;
            fCachedArea = area;
            fCachedOffset = offset;
        }
    }
    return reply->status;
}

status_t VCompilerObj::HandleMessage(const ErrorRec& record, size_t)
{
    VMessageWindow::PostErrorMessage(record, false);
    return Y_OK;
}

void VCompilerObj::Done(bool ok, status_t status)
{
    if (fLine == nullptr) {
        // A file outside the project: its command ends with the job, in
        // the project window's thread like every other stage end.
        VCompile::Done(ok, status);
        fView->Commander().JobEnded(this);
        if (YLooper* window = fView->Looper())
            window->PostMessage('CoDn');
        return;
    }
    // The line hears of the end once: from HandleResults if results came, otherwise from here,
    // without sizes or dependencies. It must be told before VCompile::Done gives the slot back,
    // since after that the generator may announce the end of the whole run.
    if (!fResultsReceived)
        fLine->ActionDone(ok ? Y_OK : (status != Y_OK ? status : Y_ERROR), 0, 0, nullptr);
    fResultsReceived = true;
    VCompile::Done(ok, status);
}

void VCompilerObj::HandleResults(const ToolResults& results)
{
    if (fLine == nullptr)
        return;
    // The compile area starts with a 4-byte length, followed by the browse data. It is cloned
    // read-only and copied out, because the area belongs to the slot and is used again by the next
    // job there.
    if (results.status == Y_OK && results.browseFlag == 0 && fCompileArea >= 0) {
        void* address = nullptr;
        const area_id clone = clone_area("browse data", &address, Y_ANY_ADDRESS, Y_READ_AREA, fCompileArea);
        if (clone >= 0) {
            int32 length;
            std::memcpy(&length, address, 4);
            // The tool's length is checked against the area.
            if (length > 0 && size_t(length) <= kCompileAreaSize - 4) {
                void* copy = std::malloc(size_t(length));
                if (copy != nullptr) {
                    std::memcpy(copy, static_cast<uint8*>(address) + 4, size_t(length));
                    fLine->SetBrowseData(copy, length);
                }
            }
            delete_area(clone);
        }
    }
    fLine->ActionDone(results.status, results.codeSize, results.dataSize, &fDependencies);
    fResultsReceived = true;
}

void VCompilerObj::HandleOutputArea(area_id area, int32 size)
{
    void* address = nullptr;
    const area_id clone = clone_area("idearea", &address, Y_ANY_ADDRESS, Y_READ_AREA, area);
    if (clone < 0)
        return;
    area_info info;
    if (get_area_info(clone, &info) == Y_OK && size > 0 && size_t(size) <= info.size) {
        const char* text = static_cast<const char*>(address);
        // Leaves out the last byte and then any zeros before it: a size of 6 holding "abc" and
        // three zeros gives 5, then 4, then 3.
        int32 length = size - 1;
        while (length > 0 && text[length - 1] == '\0')
            length--;
        std::string title = fLine != nullptr ? fLine->Name() : fName.String();
        if (fAction == kPreprocessAction)
            title = "#" + title;
        if (fAction == kDisassembleAction)
            title += ".dump";
        if (YLooper* application = IDEApplicationLooper()) {
            YMessage message('Raww');
            message.AddPointer("Address", text);
            message.AddInt32("Size", length);
            message.AddString("File", title.c_str());
            YMessage reply;
            // Waits for the reply. The message carries only an address inside the clone, which is
            // deleted right after, so the receiver must have finished with the text when it
            // answers.
            YMessenger(nullptr, application).SendMessage(&message, &reply);
        }
    }
    delete_area(clone);
}

// Lets the source line split the output into records and sends them to the message window as one
// message. Warnings alone leave the result at Y_OK; one record that is not a warning turns it into
// Y_ERROR and fails the job even if the tool exited with 0.
status_t VCompilerObj::ParseOutput(const char* output)
{
    if (fLine == nullptr)
        return Y_OK;
    YList records;
    fLine->ParseToolOutput(output, &records);
    status_t result = Y_OK;
    if (records.CountItems() > 0) {
        YMessage message('AddE');
        for (int32 i = 0; i < records.CountItems(); i++) {
            PlugInErrorRec* record = static_cast<PlugInErrorRec*>(records.ItemAt(i));
            record->path[sizeof record->path - 1] = '\0';
            record->text[sizeof record->text - 1] = '\0';
            message.AddData("PlugInError", kErrorRecType, record, sizeof *record, true);
            if (!record->warning)
                result = Y_ERROR;
        }
        if (VMessageWindow* window = VMessageWindow::Shared())
            window->PostMessage(&message);
    }
    FreeListItems(&records);
    return result;
}

void VCompilerObj::GetSizes(int32* code, int32* data)
{
    if (fLine != nullptr)
        fLine->GetObjectSizes(code, data);
}

// A plain tool sends no include requests, so the dependencies are asked of the builder afterwards.
// Files for which the view yields no record are passed over, and those already listed are not
// added twice.
void VCompilerObj::PlainToolSucceeded()
{
    if (fLine == nullptr || !fLine->HasBuilder())
        return;
    const std::string path = fLine->SourceFile()->Path();
    YList refs;
    if (fLine->Target()->builders->Builder()->GenerateDependencies(path.c_str(), &refs) == Y_OK) {
        for (int32 i = 0; i < refs.CountItems(); i++) {
            entry_ref* ref = static_cast<entry_ref*>(refs.ItemAt(i));
            YEntry entry(ref);
            if (entry.Name() != nullptr) {
                const bool system = fView->IsSystemFile(entry);
                if (VSourceFile* record = fView->GetRecord(entry.Name(), system, false)) {
                    int32 index;
                    if (!fDependencies.FindFile(record->Name(), record->IsSystem(), &index))
                        fDependencies.AddFile(record);
                }
            }
        }
    }
    // Stands outside the success branch so that entries are freed even if the builder failed after
    // adding some.
    for (int32 i = 0; i < refs.CountItems(); i++)
        delete static_cast<entry_ref*>(refs.ItemAt(i));
}

// ---- VPreCompileObj

VPreCompileObj::VPreCompileObj(const std::string& toolPath, const std::string& sourcePath,
    std::vector<std::string> args, bool speaksProtocol, VProjectView* view, VSourceFileLine* line)
    : VCompilerObj(line, toolPath, sourcePath, std::move(args), speaksProtocol, view, kCompileAction)
{
}

// Reports zero sizes and, unlike the base method, does not look for browse data in the compile
// area.
void VPreCompileObj::HandleResults(const ToolResults& results)
{
    if (fLine != nullptr)
        fLine->ActionDone(results.status, 0, 0, &fDependencies);
    fResultsReceived = true;
}

// ---- VLinkObj

VLinkObj::VLinkObj(const std::string& toolPath, std::vector<std::string> args, bool speaksProtocol,
    VProjectView* view)
    : VCompile(toolPath, std::move(args), speaksProtocol), fView(view)
{
}

status_t VLinkObj::HandleMessage(const ErrorRec& record, size_t)
{
    VMessageWindow::PostErrorMessage(record, false);
    return Y_OK;
}

// WaitForTool calls this only when there is output. Returning Y_ERROR therefore fails the link on
// any text, even with an exit value of 0.
status_t VLinkObj::ParseOutput(const char* output)
{
    // A plain linker's output: every line is an error.
    ErrorRec record;
    BuildErrorRec(&record, output, std::strlen(output), false);
    VMessageWindow::PostErrorMessage(record, false);
    return Y_ERROR;
}

// The job still exists while this runs; Serve or WaitForTool deletes it after Done has returned,
// so JobEnded must not delete it.
void VLinkObj::Done(bool ok, status_t status)
{
    VCompile::Done(ok, status);
    fView->Commander().JobEnded(this);
    // The stage ends in the project window's thread.
    if (YLooper* window = fView->Looper())
        window->PostMessage('LkDn', fView);
}

// ---- VStartBuildThread

VStartBuildThread::VStartBuildThread(VBuildCommander* commander, int32 stage)
    : VThread("builder", 10), fCommander(commander), fStage(stage)
{
}

// Runs the gathering in this thread, so whoever started the build does not wait for it.
int32 VStartBuildThread::Execute()
{
    fCommander->GatherPrecompiles(fStage);
    return 0;
}

// ---- VCompileGenerator

namespace {

// busy is 0 for a free slot. The compile area belongs to the slot and is lent to one job after
// another.
struct CompileSlot {
    int32 busy;
    VCompile* job;
    area_id compileArea;
};

// One state serves the whole program, so there is one run at a time. A thread id of 0 or more
// means that a run exists, from Start until the generator thread has cleaned up.
struct GeneratorState {
    std::recursive_mutex lock;   // "compilegenerator"
    int32 slots = 0;
    sem_id concurrent = -1;
    thread_id thread = -1;
    std::vector<VSourceFileLine*> lines;
    YLooper* looper = nullptr;
    int32 action = 0;
    VFileCache* cache = nullptr;
    bool stopping = false;
    CompileSlot table[VCompileGenerator::kMaxSlots] = {};
};

GeneratorState& State()
{
    static GeneratorState state;
    return state;
}

int32 GeneratorThread(void*)
{
    GeneratorState& s = State();
    const int32 slots = s.slots;
    for (int32 i = 0; i < slots; i++) {
        void* address;
        // A failed creation leaves a negative id; the job then runs without browse data, as
        // HandleResults checks for it.
        s.table[i].compileArea = create_area(kCompileAreaName, &address, Y_ANY_ADDRESS, kCompileAreaSize,
            Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
        s.table[i].busy = 0;
        s.table[i].job = nullptr;
    }
    // The list is read without the lock. That works because Start returns Y_BUSY while a run
    // exists and so cannot replace it.
    for (VSourceFileLine* line : s.lines) {
        if (acquire_sem(s.concurrent) != Y_OK)
            break;
        // Taken after the semaphore, never before it: ReleaseSlot needs this lock to release the
        // semaphore, so waiting for a slot with the lock held would block for good.
        std::lock_guard lock(s.lock);
        if (s.stopping) {
            release_sem(s.concurrent);
            break;
        }
        int32 slot = -1;
        for (int32 i = 0; i < slots && slot < 0; i++) {
            // atomic_add returns the old value. A free slot goes from 0 to 1 and is claimed; a
            // taken one goes from 1 to 2 and is set back to 1.
            if (atomic_add(&s.table[i].busy, 1) == 0)
                slot = i;
            else
                atomic_add(&s.table[i].busy, -1);
        }
        if (slot < 0) {
            release_sem(s.concurrent);
            continue;
        }
        VCompile* job = line->StartAction(s.action);
        status_t status = job == nullptr ? Y_ERROR : job->GetStatus();
        if (job != nullptr && status == Y_OK) {
            // Entered before Start because ReleaseSlot finds the slot by the job's pointer. A job
            // that ends at once waits in ReleaseSlot for the lock held here, so it cannot vanish
            // during this pass.
            s.table[slot].job = job;
            job->SetCompileArea(s.table[slot].compileArea);
            job->SetFileCache(s.cache);
            status = job->Start();
            if (status != Y_OK)
                s.table[slot].job = nullptr;
        }
        // No thread will call Done for this job, so the line is told, the job deleted and the slot
        // given back right here.
        if (job == nullptr || status != Y_OK) {
            line->ActionDone(status != Y_OK ? status : Y_ERROR, 0, 0, nullptr);
            delete job;
            atomic_add(&s.table[slot].busy, -1);
            release_sem(s.concurrent);
        }
    }
    // Every slot back: all jobs have ended.
    for (int32 i = 0; i < slots; i++)
        acquire_sem(s.concurrent);
    // The thread now holds the semaphore's full count. With 3 slots and one job running, the third
    // acquire above waited for that job's ReleaseSlot, so the areas and the cache have no user
    // left.
    std::lock_guard lock(s.lock);
    for (int32 i = 0; i < slots; i++) {
        if (s.table[i].compileArea >= 0)
            delete_area(s.table[i].compileArea);
        s.table[i] = CompileSlot{0, nullptr, -1};
    }
    delete s.cache;
    s.cache = nullptr;
    delete_sem(s.concurrent);
    s.concurrent = -1;
    s.thread = -1;
    s.slots = 0;
    s.stopping = false;
    // Posted after the state has been reset, so a window that answers by starting the next run
    // does not get Y_BUSY.
    if (s.looper != nullptr)
        s.looper->PostMessage('CoDn');
    s.looper = nullptr;
    return 0;
}

}  // namespace

// Sets up a run but does not let it go: the thread is spawned suspended and reads this state only
// after Resume. Without a fileSource there is no cache, and the jobs answer include requests with
// paths alone.
status_t VCompileGenerator::Start(int32 slots, const std::vector<VSourceFileLine*>& lines, YLooper* looper,
    int32 action, VProjectView* fileSource)
{
    GeneratorState& s = State();
    std::lock_guard lock(s.lock);
    if (s.thread >= 0)
        return Y_BUSY;
    // Limits the slots to between 1 and kMaxSlots and to no more than there are lines: 0 asked for
    // gives 1, and 8 asked for with 3 lines gives 3. An empty list still gets one slot, and its
    // run ends at once with 'CoDn'.
    int32 n = slots < 1 ? 1 : slots;
    if (n > int32(lines.size()))
        n = int32(lines.size());
    if (n > kMaxSlots)
        n = kMaxSlots;
    if (n < 1)
        n = 1;
    s.concurrent = create_sem(n, "concurrent");
    if (s.concurrent < 0) {
        s.slots = 0;
        return s.concurrent;
    }
    s.thread = spawn_thread(&GeneratorThread, "Compile Thread", 10, nullptr);
    if (s.thread < 0) {
        const status_t status = s.thread;
        delete_sem(s.concurrent);
        s.concurrent = -1;
        s.thread = -1;
        return status;
    }
    s.slots = n;
    s.lines = lines;
    s.looper = looper;
    s.action = action;
    s.stopping = false;
    s.cache = fileSource != nullptr ? new VFileCache(kFileCacheSize, fileSource) : nullptr;
    return Y_OK;
}

status_t VCompileGenerator::Resume()
{
    GeneratorState& s = State();
    std::lock_guard lock(s.lock);
    return s.thread >= 0 ? resume_thread(s.thread) : Y_BAD_THREAD_ID;
}

// Returns without waiting for the jobs. Holding the lock keeps each job in the table alive during
// Kill, since a job must pass ReleaseSlot before it is deleted.
void VCompileGenerator::Stop()
{
    GeneratorState& s = State();
    std::lock_guard lock(s.lock);
    if (s.thread < 0)
        return;
    // The run ends cooperatively: no new job starts, every running job is
    // told to stop, and the thread posts 'CoDn' once all have ended.
    s.stopping = true;
    for (CompileSlot& slot : s.table) {
        if (slot.job != nullptr)
            slot.job->Kill();
    }
}

// Wakes the generator thread when it waits for a slot. The entry is cleared first, so Stop no
// longer reaches a job that is about to be deleted.
void VCompileGenerator::ReleaseSlot(VCompile* job)
{
    GeneratorState& s = State();
    std::lock_guard lock(s.lock);
    for (int32 i = 0; i < s.slots; i++) {
        if (s.table[i].job == job) {
            s.table[i].job = nullptr;
            atomic_add(&s.table[i].busy, -1);
            release_sem(s.concurrent);
            return;
        }
    }
}

// Is already true between Start and Resume and stays true until the last job has ended.
bool VCompileGenerator::IsRunning()
{
    GeneratorState& s = State();
    std::lock_guard lock(s.lock);
    return s.thread >= 0;
}
