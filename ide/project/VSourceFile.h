#pragma once
// VSourceFile: the IDE's record of one file a project knows (a source of a
// file line, a header a source includes, a library): its name, where it was
// last found (also through a symbolic link), whether it lies in the system
// tree and what its contents start with. A record whose file moved asks its
// owner (the project view) to find it again. VSourceFileList keeps records
// sorted by name.

#include "VPtrList.h"
#include "VString.h"

#include "Entry.h"
#include "Path.h"

#include <string>

class VBlockFile;
class VProjectView;

class VSourceFile {
public:
    VSourceFile(const YEntry& entry, bool systemTree, VProjectView* owner, const char* displayName = nullptr);
    VSourceFile(const entry_ref& ref, bool systemTree, bool readHeader, const char* name, VProjectView* owner);
    VSourceFile(const char* path, bool systemTree, bool readHeader, const char* name, VProjectView* owner);
    VSourceFile(const char* name, const uint8* fileRecord, VProjectView* owner);
    VSourceFile(const VSourceFile& other);

    // From a project file: the 8-byte record and its 'Name' block.
    static VSourceFile* Read(VBlockFile* file, VProjectView* owner);

    void Relocate(YEntry* entry);
    status_t GetRef(entry_ref* ref);
    status_t GetRefOrLink(entry_ref* ref);
    int32 GetPath(char* buffer);   // 256 bytes; the length with its NUL, 0 when missing
    status_t GetPathCopy(char* buffer, int32 size);
    std::string Path();            // "" when missing
    const std::string& LastPath() const { return fPath; }   // where it was last found
    bool Exists();
    int32 ModificationTime();
    bool IsOlderThan(int32 time);
    void ForgetTime() { fTimeCached = false; }
    status_t GetMimeType(VString* type);
    int64 Size();
    status_t ReadContents(char* buffer, int64* capacity);
    void ReadHeaderKind();
    bool IsBeefFaceFile() const { return fHeaderKind == 2; }
    void Forget();
    void SetTo(const entry_ref& ref, bool takeName);
    void SetTo(const YEntry& entry, bool takeName);
    status_t Write(VBlockFile* file) const;

    const char* Name() const { return fName.String(); }
    bool IsSystem() const { return fSystemTree; }
    int32 HeaderKind() const { return fHeaderKind; }
    bool IsLink() const { return fIsLink; }
    void SetOwner(VProjectView* owner) { fOwner = owner; }
    VProjectView* Owner() const { return fOwner; }

private:
    void SetFromEntry(const YEntry& entry);

    VProjectView* fOwner;
    entry_ref fRef;
    VString fName;
    std::string fPath;
    int32 fModificationTime;
    int32 fHeaderKind;
    bool fSystemTree;
    bool fTimeCached;
    bool fIsLink;
    entry_ref fLinkRef;
    std::string fLinkPath;
};

class VSourceFileList : public VPtrList<VSourceFile*> {
public:
    explicit VSourceFileList(int32 capacity = 20, bool caseSensitive = true);

    // Bisection by name; among equal names the one of the asked tree. Every
    // record of an equal name is looked at, so the second of two equal names
    // in different trees is found too.
    bool FindFile(const char* name, bool systemTree, int32* index) const;
    bool AddFile(VSourceFile* file);
    bool AddItem(VSourceFile* file, int32 index) { return VPtrList::AddItem(file, index); }
    bool AddItem(VSourceFile* file) { return VPtrList::AddItem(file); }
    static int MenuOrder(const VSourceFile* a, const VSourceFile* b);
    bool CaseSensitive() const { return fCaseSensitive; }

private:
    int Compare(const char* a, const char* b) const;

    bool fCaseSensitive;
};
