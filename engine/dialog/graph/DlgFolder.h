#pragma once
// A folder of a dialog graph: a named, identified child set whose children each head one
// top-level chain. Folders only organise; a folder child is never run.

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgObjIDOwner.h"
#include "foundation/Symbol.h"

#include <cstddef>

class DlgContext;
class DlgChildInstance;

class DlgFolderChild : public DlgChild {
public:
    static constexpr int kTypeID = 105;

    MetaClassDescription* GetMetaDescription() override;
    int GetTypeID() override { return kTypeID; }
    // An empty record of its own: the class is never entered in the child-class registry.
    DlgChildClassInfo* GetClassInfo() override;
    void InheritFrom(DlgChild* first, DlgChild* second) override { InheritOwnersFrom(first, second); }
    String GetDumpLabel() override;
    // A folder child has no runtime instance.
    DlgChildInstance* CreateInstance(DlgContext* /*parent*/, DlgNode* /*owner*/) override { return nullptr; }

    // Operation 32: the label and the id tag; neither name nor properties.
    static int MetaOperation_Dump(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData);
};

class DlgFolder : public DlgObjIDOwner, public DlgChildSet {
public:
    DlgFolder() = default;
    // The copy owns new children with the source's ids and contents, never the source's own.
    DlgFolder(const DlgFolder& source) = default;
    DlgFolder& operator=(const DlgFolder&) = delete;
    ~DlgFolder() override = default;

    // Folders live on the engine heap, as their description's New makes them.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block);

    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return this; }
    MetaClassDescription* GetChildMetaDescription() override;
    DlgChild* CreateChild(const DlgObjID& id, bool callOnCreate) override;
    // The children as copies, then the source folder's id and name (when the source is a folder).
    void CopyFrom(DlgChildSet& source) override;

    // Operation 32: "Folder:", the id tag, a blank and the name.
    static int MetaOperation_Dump(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData);

    Symbol mName;
};

template <>
struct MetaType<DlgFolderChild> {
    static const char* TypeInfoName() { return "class DlgFolderChild"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgFolder> {
    static const char* TypeInfoName() { return "class DlgFolder"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
