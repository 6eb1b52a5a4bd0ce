// A graph as text: the console dump of its structure and the traversal that applies the objects'
// own text operations; and the passes over every graph that drop unused lines and refresh
// property parents. Both follow chains in a loop and keep the objects they have passed, so a
// long chain costs no stack and a damaged graph that links back ends with one line.

#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "dialog/graph/DlgWalkMarks.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaSymbolTypes.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Passed = std::unordered_set<DlgObjID, DlgObjIDHash, DlgObjIDEqual>;

// Names and ids are kept only as checksums: their text is empty.
const char* TextOf(const Symbol&)
{
    return "";
}

// Every child of every set the node holds, in the node's set order.
void AppendChildrenOf(DlgNode& node, std::vector<DlgChild*>& out)
{
    // The pointers are borrowed from the node's sets and hold only while those keep the children.
    // The output is appended to, so callers that reuse it clear it first.
    DCArray<Ptr<DlgChildSet>> sets;
    node.GetChildSets(sets);
    for (const Ptr<DlgChildSet>& set : sets) {
        for (int i = 0; set != nullptr && i < set->GetNumChildren(); ++i) {
            if (DlgChild* child = set->GetChild(i))
                out.push_back(child);
        }
    }
}

// Calls the operation of the object's own type, else the caller's default; nothing without either.
void Apply(void* object, MetaClassDescription* type, const Dlg::ObjectOperation& op)
{
    // A negative operation id switches the step off, the default included.
    if (object == nullptr || type == nullptr || op.mID < 0)
        return;
    MetaOperation function = type->GetOperationSpecialization(op.mID);
    if (function == nullptr)
        function = op.mpDefault;
    if (function != nullptr)
        function(object, type, op.mpMember, op.mpUserData);
}

template <class Object>
void Apply(Object& object, const Dlg::ObjectOperation& op)
{
    // An operation gets an untyped pointer plus the type description, so it needs the address of
    // the whole object; that of a base part can differ under multiple inheritance.
    Apply(object.GetCompleteObject(), object.GetMetaDescription(), op);
}

} // namespace

// Prints what the folders lead to; a node that no folder's children reach gets no line. Each
// folder is a walk of its own, so a chain reached from two folders is printed under both.
void Dlg::Dump()
{
    mDumpDepth = 0;
    for (int i = 0; i < mDlgFolders.GetSize(); ++i) {
        if (DlgFolder* folder = mDlgFolders[i].Get())
            VisitAll(folder->mDlgObjID, [this](const DlgObjID& id) { DumpLine(id); });
    }
    mDumpDepth = 0;
}

// Visits in depth-first order from a stack of ids. If folder F holds child C, C links to N1, N1
// holds child K and is followed by N2, the visits are F at depth 0, C and N1 at 1, K at 2, then N2
// at 1. The result is false when an id comes up a second time; the rest is still visited.
bool Dlg::VisitAll(const DlgObjID& start, const std::function<void(const DlgObjID& id)>& visit)
{
    // Each entry is an id with its depth. A child's chain and a node's rest of chain stay at the
    // depth of what leads to them; the children of a set go one deeper and come first.
    struct Work {
        DlgObjID id;
        int32_t depth;
    };
    // The depth reaches the callback through the member, which DumpLine reads. Starting from its
    // present value and restoring it at the end lets a walk begun inside a callback nest at the
    // right depth.
    const int32_t base = mDumpDepth;
    std::vector<Work> stack{{start, base}};
    Passed passed;
    bool sound = true;
    std::vector<DlgChild*> children;
    while (!stack.empty()) {
        const Work work = stack.back();
        stack.pop_back();
        // Ids are pushed unchecked, so one that names no object ends its branch here without a
        // report.
        DlgChild* child = FindChild(work.id);
        DlgFolder* folder = child == nullptr ? FindFolder(work.id) : nullptr;
        DlgNode* node = child == nullptr && folder == nullptr ? FindNode(work.id) : nullptr;
        if (child == nullptr && folder == nullptr && node == nullptr)
            continue;
        // A second arrival need not be a loop: two children that link to the same node also cause
        // one. Only the first is reported in each walk.
        if (!passed.insert(work.id).second) {
            if (sound)
                ReportLinkBack("VisitAll");
            sound = false;
            continue;
        }
        mDumpDepth = work.depth;
        // The object is used again below, so the callback must not remove it. Its links and
        // children are read only afterwards, so changes made to them here are followed.
        visit(work.id);
        children.clear();
        if (child != nullptr) {
            stack.push_back({child->mLink.mDlgObjID, work.depth});
        } else if (node != nullptr) {
            stack.push_back({node->mNext.mDlgObjID, work.depth});
            AppendChildrenOf(*node, children);
        } else {
            for (int i = 0; i < folder->GetNumChildren(); ++i) {
                if (DlgChild* c = folder->GetChild(i))
                    children.push_back(c);
            }
        }
        // Pushed last to first, so that the first child is popped first and its whole chain is
        // done before the second child starts.
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.push_back({(*c)->mDlgObjID, work.depth + 1});
    }
    mDumpDepth = base;
    return sound;
}

bool Dlg::VisitAll(const DlgObjID& start, const LinkedList<FunctionBase, 0>& callbacks)
{
    MetaClassDescription* idType = GetMetaClassDescription<Symbol>();
    return VisitAll(start, [&](const DlgObjID& visited) {
        // The callbacks get a copy, so one that writes through the pointer cannot change the id
        // the walk goes by.
        DlgObjID id = visited;
        FunctionBase::CallList(callbacks, &id, idType);
    });
}

void Dlg::DumpLine(const DlgObjID& id)
{
    // A negative depth is raised to 0, as the cast to size_t would turn it into a huge length.
    std::string line(size_t(mDumpDepth > 0 ? mDumpDepth : 0), '\t');
    if (DlgNode* node = FindNode(id)) {
        DlgNodeClassInfo* info = node->GetClassInfo();
        line += TextOf(info != nullptr ? info->mName : Symbol());
        line += std::string(" \"") + TextOf(node->mName) + "\", ID: " + TextOf(node->mDlgObjID.mID);
    } else if (DlgChild* child = FindChild(id)) {
        MetaClassDescription* type = child->GetMetaDescription();
        line += type != nullptr ? type->GetTypeName().c_str() : "";
        line += std::string(" \"") + TextOf(child->mName) + "\", ID: " + TextOf(child->mDlgObjID.mID);
    } else if (DlgFolder* folder = FindFolder(id)) {
        line += std::string("Folder: \"") + TextOf(folder->mName) + "\", ID: " + TextOf(folder->mDlgObjID.mID);
    } else {
        return;
    }
    line += "\n";
    ConsoleLine(0, nullptr) << line;
}

// Applies enter and leave to all that the id leads to. If N1 holds child C, C links to M and N2
// follows N1, the order is enter N1, enter and leave C, enter and leave M, leave N1, enter and
// leave N2. An unknown id counts as sound and does nothing; false means a node was reached twice.
bool Dlg::ForEachObject(const DlgObjID& id, const ObjectOperation& enter, const ObjectOperation& leave)
{
    // The traversal's steps, kept on a stack of their own: a folder leaves after its children; a
    // node's children and its leave come before the rest of its chain.
    enum class Step { kChild, kChain, kLeaveNode, kLeaveFolder };
    // The step tells the type behind the pointer: DlgChild for kChild, DlgFolder for kLeaveFolder,
    // DlgNode for the other two. The pointers are raw, so an operation must not free an object
    // still on the stack.
    struct Work {
        Step step;
        void* object;
    };
    std::vector<Work> stack;
    std::vector<DlgChild*> children;
    auto pushChildren = [&]() {
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.push_back({Step::kChild, *c});
    };

    if (DlgFolder* folder = FindFolder(id)) {
        Apply(*folder, enter);
        stack.push_back({Step::kLeaveFolder, folder});
        children.clear();
        for (int i = 0; i < folder->GetNumChildren(); ++i) {
            if (DlgChild* c = folder->GetChild(i))
                children.push_back(c);
        }
        pushChildren();
    } else if (DlgNode* node = FindNode(id)) {
        stack.push_back({Step::kChain, node});
    } else if (DlgChild* child = FindChild(id)) {
        stack.push_back({Step::kChild, child});
    } else {
        return true;
    }

    // Marking nodes is enough to end each loop, since child links and next links both resolve to
    // nodes.
    DlgWalkMarks passed(*this);
    bool sound = true;
    while (!stack.empty()) {
        const Work work = stack.back();
        stack.pop_back();
        switch (work.step) {
        case Step::kLeaveFolder:
            Apply(*static_cast<DlgFolder*>(work.object), leave);
            break;
        case Step::kLeaveNode:
            Apply(*static_cast<DlgNode*>(work.object), leave);
            break;
        case Step::kChild: {
            auto* child = static_cast<DlgChild*>(work.object);
            Apply(*child, enter);
            Apply(*child, leave);
            if (DlgNode* first = ResolveLink(child->mLink))
                stack.push_back({Step::kChain, first});
            break;
        }
        case Step::kChain: {
            auto* node = static_cast<DlgNode*>(work.object);
            // A node met again gets no second enter, and the leave queued at its first pass still
            // runs, so the two stay paired.
            if (!passed.Pass(*node)) {
                if (sound)
                    ReportLinkBack("ForEachObject");
                sound = false;
                break;
            }
            Apply(*node, enter);
            if (DlgNode* next = ResolveLink(node->mNext))
                stack.push_back({Step::kChain, next});
            stack.push_back({Step::kLeaveNode, node});
            children.clear();
            AppendChildrenOf(*node, children);
            pushChildren();
            break;
        }
        }
    }
    return sound;
}

void Dlg::RefreshObjectProps()
{
    // Goes over the flat node list, not the links, so nodes outside every chain are covered and
    // links that loop do no harm.
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (node == nullptr)
            continue;
        node->PrepareProps();
        DCArray<Ptr<DlgChildSet>> sets;
        node->GetChildSets(sets);
        for (const Ptr<DlgChildSet>& set : sets) {
            for (int i = 0; set != nullptr && i < set->GetNumChildren(); ++i) {
                if (DlgChild* child = set->GetChild(i))
                    child->PrepareProps();
            }
        }
    }
}

namespace {

String DlgMask()
{
    MetaClassDescription* type = GetMetaClassDescription<Dlg>();
    const char* extension = type != nullptr && type->mpExt != nullptr ? type->mpExt : "";
    return String("*.") + extension;
}

} // namespace

void RefreshAllDlgObjectProps()
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr)
        return;
    Set<String> names;
    // The names are gathered first, so the cache is not being iterated while handles are resolved.
    cache->GetCachedObjectNames(names, DlgMask());
    for (const String& name : names) {
        Handle<Dlg> handle(name);
        if (Dlg* dlg = handle.GetObject())
            dlg->RefreshObjectProps();
    }
}

// Drops the language records that no proxy of their graph refers to, and reports each as graph
// name, id and text. It changes the loaded graphs and does not save them here. Without a file
// system it returns true with nothing done.
bool PurgeUnusedDlgLines(DCArray<String>& report)
{
    bool result = true;
    FileSysBase* fileSystem = FileSysBase::Get();
    if (fileSystem == nullptr)
        return result;
    Set<String> names;
    fileSystem->GetFileNames(names, DlgMask());
    for (const String& name : names) {
        // Skipped by name before a handle is made, so these are not loaded.
        if (name.StartsWith("undo"))
            continue;
        Handle<Dlg> handle(name);
        Dlg* dlg = handle.GetObject();
        if (dlg == nullptr || !Dlg::IsEditable(dlg))
            continue;
        Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
        dlg->CollectLanguageResources(proxies);
        std::unordered_set<uint32_t> used;
        for (LanguageResProxy* proxy : proxies) {
            if (proxy != nullptr)
                used.insert(proxy->GetID());
        }
        // Removal waits until the loop is over, because erasing a record during it could
        // invalidate the iteration and the record being reported.
        std::vector<uint32_t> unused;
        for (auto& [id, record] : dlg->mLangDB.mLanguageResources) {
            if (used.count(uint32_t(id)) != 0)
                continue;
            unused.push_back(uint32_t(id));
            // A record without localize info is still reported and removed, with "(no prefix)" and
            // no text.
            LocalizeInfo* info = dlg->mLangDB.GetLocalizeInfo(record);
            const String& prefix = info != nullptr ? record.GetPrefix(*info, false) : LanguageRes::EmptyText();
            const String& text = info != nullptr ? record.GetText(*info, false) : LanguageRes::EmptyText();
            std::string line = std::string(handle.GetObjectName().View()) + "\t" + std::to_string(uint32_t(id)) + "\t";
            line += prefix.Empty() ? std::string("(no prefix)") : std::string(prefix.View());
            line += ": ";
            line += text.View();
            report.AppendElement(String(line.c_str()));
        }
        for (uint32_t id : unused) {
            // A failed removal does not stop the others, and its line stays in the report.
            if (!dlg->mLangDB.RemoveRecord(id))
                result = false;
        }
    }
    return result;
}
