// Loads a "prop" file from arbitrary bytes through the object cache, then walks what was read.
// Every ".prop" name the set asks for (its parents, theirs) is answered with the same bytes, so
// parents that name each other and loads inside loads are reached.
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class PropDirectory : public FileSys_Directory {
public:
    std::vector<uint8_t> mBytes;
    PropDirectory() { SetPath(String("c:\\fuzz\\")); }
    FileInterface* OpenFile(const String& name, int mode) override
    {
        if (mode != FileInterface::kModeRead || !HasFile(name))
            return nullptr;
        auto* file = new FileMemory();
        file->Write(mBytes.data(), int(mBytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        return file;
    }
    bool HasFile(const String& name) override { return name.ToLowerCopy().EndsWith(".prop"); }
    bool DeleteFile(const String&) override { return false; }
    bool RenameFile(const String&, const String&) override { return false; }
    bool MakeCurrent() override { return false; }
    FileSys_Directory* CreateSubDirectory(const String&) override { return nullptr; }
    FileSys_Directory* FindDirectory(const String&) override { return nullptr; }
    bool CopyFile(const String&, const String&) override { return false; }
    String FindFirstPath(const String&) override { return String(); }
    String FindNextPath(const String&) override { return String(); }
    String FindFirstFile(const String&) override { return String(); }
    String FindNextFile(const String&) override { return String(); }
    int GetFileAccess(const String&) override { return 0; }
    bool SetFileAccess(const String&, int) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PropDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GetMetaClassDescription<String>();
        static FileSysBase fs;
        static PropDirectory directory;
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<PropertySet> h(String("fuzz.prop"));
            if (PropertySet* set = h.GetObject()) {
                Set<Symbol> keys;
                set->GetKeys(keys, true);
                int i = 0;
                for (Symbol key : keys) {
                    set->GetKeyValue(key, i);
                    set->GetKeyPropertySet(key);
                }
                Set<Handle<PropertySet>> parents;
                set->GetParents(parents, true);
                set->RemoveKeysEqualToParents();
                PropertySet::ProcessAllModified();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
