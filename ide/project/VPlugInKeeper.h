#pragma once
// VPlugInKeeper: loads the builder and linker plug-ins from the add-on image,
// keeps them (one set per application), groups them by tool name for the
// target tables, gives their default records and forwards project events.
// Loading, unloading and notifying hold the lock "keeper".

#include "VPlugIn.h"
#include "VPtrList.h"
#include "ground/Types.h"

#include <string>
#include <vector>

class YMessage;

struct BuilderRec {
    void* plugIn;        // a VPlugInBuilder or a VPlugInLinker
    BuilderRec* next;    // the next plug-in of the same tool name
    bool isLinker;
    VPlugInBuilder* Builder() const { return isLinker ? nullptr : static_cast<VPlugInBuilder*>(plugIn); }
};

struct AddOnRec {
    image_id image;
    VPlugInBuilder* lastBuilder;
    VPlugInLinker* linker;
};

class VPlugInKeeper {
public:
    static constexpr int32 kMaxBuilders = 100;

    // applicationFolder: where "plugins/Prefs_add_ons" lies.
    static void LoadPlugIns(const char* applicationFolder);
    static void UnloadPlugIns();
    static VPlugInLinker* FindLinker(const char* name);
    static bool GetPlugInDefaults(YMessage* records);
    static bool GetAddOn(int32 index, image_id* image, VPlugInLinker** linker);
    static bool GetLinker(int32 index, VPlugInLinker** linker);
    static void GetToolNames(std::vector<std::string>* names);
    static void NotifyPlugIns(int32 code, VProject* project);
    // The chain of the tool name, or none.
    static BuilderRec* FindBuilderRec(const char* toolName);
    static int32 CountBuilders();
    static int32 CountLinkers();
    // The file-name part of a plug-in's tool name.
    static std::string ToolNameOf(VPlugInBuilder* builder);
    static std::string ToolNameOf(VPlugInLinker* linker);
};
