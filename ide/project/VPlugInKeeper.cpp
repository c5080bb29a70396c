/*
 * Asks one add-on image for builders and a linker through its two exported functions and keeps the
 * objects for as long as the image stays loaded. The plug-ins are then grouped into chains by the
 * tool name they report, and that name is how a target finds its plug-in. Lookups find nothing
 * until loading has succeeded. Unloading deletes the plug-ins and chains, so pointers handed out
 * before it must not be used afterwards.
 */
#include "VPlugInKeeper.h"

#include "MessageRecords.h"
#include "VMessageWindow.h"
#include "VPrefsContainer.h"

#include "YMessage.h"
#include "ground/Image.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

// Recursive, so a plug-in that is being notified can cause another notification on the same thread
// without a deadlock.
std::recursive_mutex sKeeperLock;   // "keeper"
std::vector<VPlugInBuilder*> sBuilders;
std::vector<VPlugInLinker*> sLinkers;
// Each element heads a linked chain of plug-ins with one tool name. The records don't own the
// plug-ins; the two lists above do.
std::vector<BuilderRec*> sChains;
std::vector<AddOnRec> sAddOns;

// "/tools/cc" gives "cc", and text without a slash comes back whole.
std::string LastComponent(const char* text)
{
    const char* slash = std::strrchr(text, '/');
    return slash == nullptr ? std::string(text) : std::string(slash + 1);
}

void FreeChains()
{
    for (BuilderRec* head : sChains) {
        while (head != nullptr) {
            BuilderRec* next = head->next;
            delete head;
            head = next;
        }
    }
    sChains.clear();
}

// Comparing with the heads is enough, as a chain's members share one name. A new record goes to
// the tail, which keeps loading order.
void AddToChains(void* plugIn, bool isLinker, const std::string& name)
{
    // A plug-in without a tool name gets no chain, but it stays in its list and is still notified.
    if (name.empty())
        return;
    BuilderRec* record = new BuilderRec{plugIn, nullptr, isLinker};
    for (BuilderRec* head : sChains) {
        // The pointer is untyped, so it must be cast back to the class it was stored from, which
        // isLinker tells.
        const std::string headName = head->isLinker
            ? VPlugInKeeper::ToolNameOf(static_cast<VPlugInLinker*>(head->plugIn))
            : VPlugInKeeper::ToolNameOf(static_cast<VPlugInBuilder*>(head->plugIn));
        if (headName == name) {
            while (head->next != nullptr)
                head = head->next;
            head->next = record;
            return;
        }
    }
    sChains.push_back(record);
}

// Starts from nothing, so a second load doesn't duplicate records. Builders go in before linkers:
// where both report one name, the head is a builder.
void BuildBuilderRecs()
{
    FreeChains();
    for (VPlugInBuilder* builder : sBuilders)
        AddToChains(builder, false, VPlugInKeeper::ToolNameOf(builder));
    for (VPlugInLinker* linker : sLinkers)
        AddToChains(linker, true, VPlugInKeeper::ToolNameOf(linker));
}

bool RecordsOfType(YMessage* from, uint32 type, YMessage* into)
{
    CopyDataOfType(*from, into, type);
    return true;
}

}  // namespace

// A plug-in serving several stages is asked about one, with compile preferred: stages 3
// (precompile and compile) asks for stage 2. For these stages the action has the same number as
// the stage.
std::string VPlugInKeeper::ToolNameOf(VPlugInBuilder* builder)
{
    const uint32 stages = builder->MakeStages();
    int32 stage = 2;
    if (stages & 2)
        stage = 2;
    else if (stages & 1)
        stage = 1;
    else if (stages & 4)
        stage = 4;
    else if (stages & 8)
        stage = 8;
    char buffer[1000] = "";
    if (builder->GetToolName(buffer, sizeof buffer, stage, stage == 8 ? kPostLinkAction : stage) != Y_OK)
        return std::string();
    // The plug-in may have filled the buffer to its last byte.
    buffer[sizeof buffer - 1] = '\0';
    return LastComponent(buffer);
}

std::string VPlugInKeeper::ToolNameOf(VPlugInLinker* linker)
{
    char buffer[1000] = "";
    if (linker->GetToolName(buffer, sizeof buffer, 4, kLinkAction) != Y_OK)
        return std::string();
    buffer[sizeof buffer - 1] = '\0';
    return LastComponent(buffer);
}

void VPlugInKeeper::LoadPlugIns(const char* applicationFolder)
{
    std::lock_guard lock(sKeeperLock);
    const char* kName = "ZQPrefsPluginx86";
    const std::string path = std::string(applicationFolder) + "/plugins/Prefs_add_ons/" + kName;
    struct stat st;
    // A path without a regular file returns silently, as does a failed load. An image that loads
    // but makes no plug-in is reported to the user.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const image_id image = load_add_on(path.c_str());
    if (image < 0)
        return;
    void* makeBuilder = nullptr;
    void* makeLinker = nullptr;
    get_image_symbol(image, "MakePlugInBuilder", Y_SYMBOL_TYPE_TEXT, &makeBuilder);
    get_image_symbol(image, "MakePlugInLinker", Y_SYMBOL_TYPE_TEXT, &makeLinker);
    AddOnRec record{image, nullptr, nullptr};
    int32 made = 0;
    if (makeBuilder != nullptr) {
        auto make = reinterpret_cast<MakePlugInBuilderFunc>(makeBuilder);
        // An error ends the enumeration, while a success that leaves the pointer null is merely
        // skipped. The limit stops a plug-in that reports success for any index.
        for (int32 index = 0; index < kMaxBuilders; index++) {
            VPlugInBuilder* builder = nullptr;
            if (make(index, &builder) != Y_OK)
                break;
            if (builder != nullptr) {
                sBuilders.push_back(builder);
                made++;
            }
        }
    }
    if (makeLinker != nullptr) {
        VPlugInLinker* linker = nullptr;
        if (reinterpret_cast<MakePlugInLinkerFunc>(makeLinker)(&linker) == Y_OK && linker != nullptr) {
            sLinkers.push_back(linker);
            record.linker = linker;
            made++;
        }
    }
    if (made == 0) {
        // No object came out of the image, so nothing still needs its code.
        unload_add_on(image);
        InfoStruct info{};
        std::snprintf(info.text, sizeof info.text, "Couldn't load the add_on \u201cPrefs_add_ons/%s\u201d.", kName);
        info.textOnly = 1;
        VMessageWindow::PostInfo(info, nullptr, true);
        return;
    }
    sAddOns.push_back(record);
    BuildBuilderRecs();
}

void VPlugInKeeper::UnloadPlugIns()
{
    // Builders and linkers are deleted before their image goes away.
    std::lock_guard lock(sKeeperLock);
    FreeChains();
    for (VPlugInBuilder* builder : sBuilders)
        delete builder;
    for (VPlugInLinker* linker : sLinkers)
        delete linker;
    sBuilders.clear();
    sLinkers.clear();
    // The plug-ins' destructors are code inside these images, so unloading has to wait until the
    // deletes above are done.
    for (const AddOnRec& record : sAddOns)
        unload_add_on(record.image);
    sAddOns.clear();
}

// Compares the whole tool name the linker gives, folders included, unlike FindBuilderRec, which
// compares the last component.
VPlugInLinker* VPlugInKeeper::FindLinker(const char* name)
{
    for (VPlugInLinker* linker : sLinkers) {
        char buffer[256] = "";
        if (linker->GetToolName(buffer, sizeof buffer, 4, kLinkAction) == Y_OK) {
            buffer[sizeof buffer - 1] = '\0';
            if (std::strcmp(buffer, name) == 0)
                return linker;
        }
    }
    return nullptr;
}

bool VPlugInKeeper::GetPlugInDefaults(YMessage* records)
{
    bool any = false;
    // Builders and linkers share no base class, hence the generic parameter. The plug-in sees only
    // records of its own type, and they are copied back only when it returns true.
    auto ask = [&](uint32 type, auto* plugIn) {
        YMessage scratch;
        RecordsOfType(records, type, &scratch);
        if (plugIn->ValidateSettings(&scratch)) {
            CopyMessageData(scratch, records);
            any = true;
        }
    };
    for (VPlugInBuilder* builder : sBuilders)
        ask(builder->MessageDataType(), builder);
    for (VPlugInLinker* linker : sLinkers)
        ask(linker->MessageDataType(), linker);
    return any;
}

bool VPlugInKeeper::GetAddOn(int32 index, image_id* image, VPlugInLinker** linker)
{
    if (index < 0 || size_t(index) >= sAddOns.size())
        return false;
    *image = sAddOns[size_t(index)].image;
    *linker = sAddOns[size_t(index)].linker;
    return true;
}

bool VPlugInKeeper::GetLinker(int32 index, VPlugInLinker** linker)
{
    if (index < 0 || size_t(index) >= sLinkers.size())
        return false;
    *linker = sLinkers[size_t(index)];
    return true;
}

void VPlugInKeeper::GetToolNames(std::vector<std::string>* names)
{
    for (BuilderRec* head : sChains) {
        names->push_back(head->isLinker ? ToolNameOf(static_cast<VPlugInLinker*>(head->plugIn))
                                        : ToolNameOf(static_cast<VPlugInBuilder*>(head->plugIn)));
    }
}

// A plug-in that names no linker hears of every project; one that names a linker hears only of
// projects using exactly that linker.
void VPlugInKeeper::NotifyPlugIns(int32 code, VProject* project)
{
    std::lock_guard lock(sKeeperLock);
    const char* linkerName = project == nullptr ? "" : project->GetLinkerName();
    auto concerned = [&](const char* name) {
        return name == nullptr || name[0] == '\0' || std::strcmp(name, linkerName) == 0;
    };
    for (VPlugInBuilder* builder : sBuilders) {
        if (concerned(builder->LinkerName()))
            builder->ProjectChanged(code, project);
    }
    for (VPlugInLinker* linker : sLinkers) {
        if (concerned(linker->LinkerName()))
            linker->ProjectChanged(code, project);
    }
}

// The head may be a linker, so check isLinker before using Builder(). The record lasts until the
// chains are next rebuilt or freed.
BuilderRec* VPlugInKeeper::FindBuilderRec(const char* toolName)
{
    for (BuilderRec* head : sChains) {
        const std::string name = head->isLinker ? ToolNameOf(static_cast<VPlugInLinker*>(head->plugIn))
                                                : ToolNameOf(static_cast<VPlugInBuilder*>(head->plugIn));
        if (name == toolName)
            return head;
    }
    return nullptr;
}

int32 VPlugInKeeper::CountBuilders()
{
    return int32(sBuilders.size());
}

int32 VPlugInKeeper::CountLinkers()
{
    return int32(sLinkers.size());
}
