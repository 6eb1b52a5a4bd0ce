#pragma once
// A dialog graph, resource "dlog": it owns its nodes, the folders that anchor its top-level
// chains and the language database of its lines, and answers look-ups of nodes by id and name,
// of folders, and of children and their owners through three hash indexes. Every live graph is
// in one global list.
//
// Main thread only.

#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgObjIDOwner.h"
#include "foundation/DCArray.h"
#include "foundation/FunctionBase.h"
#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "language/graph/LanguageDB.h"
#include "meta/MetaOperation.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <vector>

class DlgNodeFactory;
class DlgWalkMarks;
class LanguageResProxy;

// The index maps hash the low half of an id and compare the whole of it.
struct DlgObjIDHash {
    size_t operator()(const DlgObjID& id) const { return size_t(id.Low()); }
};
struct DlgSymbolHash {
    size_t operator()(const Symbol& s) const { return size_t(uint32_t(s.mCrc64)); }
};
struct DlgObjIDEqual {
    bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a == b; }
};

class Dlg : public DlgObjIDOwner, public ListNode<Dlg, 0> {
public:
    using List = LinkedList<Dlg, 0>;
    using NodeList = DCArray<Ptr<DlgNode>>;
    using NameIndex = std::unordered_map<Symbol, NodeList, DlgSymbolHash>;
    using IDIndex = std::unordered_map<DlgObjID, DlgNode*, DlgObjIDHash, DlgObjIDEqual>;
    using OwnerIndex = std::unordered_map<DlgObjID, DlgObjID, DlgObjIDHash, DlgObjIDEqual>;

    // The most nodes a stored graph may hold: four for each record its language database can
    // number, far past what a dialog needs, and small enough that a graph loads in a fraction of
    // a second. A file that holds more is refused whole, with a line.
    static constexpr int kMaxNodes = 16384;

    // Joins the tail of the global list. A new graph (initNew) gets an id and a "Default" folder.
    explicit Dlg(bool initNew = false);
    Dlg(const Dlg&) = delete;
    Dlg& operator=(const Dlg&) = delete;
    ~Dlg() override;

    static List& GetList();
    // True when the id is held by a live graph, one of its folders, nodes or indexed children.
    static bool IsIDInUse(const DlgObjID& id);
    // The graph whose language database this is, or null.
    static Dlg* FindOwnerOfLanguageDB(const LanguageDB& database);

    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return this; }

    // A new id and the default folder; true when the language database has a valid id.
    bool InitNew();
    // Deletes every node and folder and empties the indexes and the language database; ids,
    // names and the other members stay.
    void Clear();

    // Appends a node the graph is to own and indexes it (unless the indexes are held); false,
    // with the node left to the caller, when out of memory.
    bool AppendNode(DlgNode* node);

    // Look-ups; null (or false) when nothing matches. None of them loads anything.
    DlgNode* FindNode(const DlgObjID& id) const
    {
        const auto found = mNodesByID.find(id);
        return found != mNodesByID.end() ? found->second : nullptr;
    }
    // FindNode of the link's id, remembered in the link until the node index changes: a node the
    // index holds is alive, and every change of the index gives it a state no graph has had.
    DlgNode* ResolveLink(const DlgNodeLink& link) const
    {
        // A null answer is remembered too: while the index state stands, the id still finds nothing.
        DlgNode* known = link.mpResolved;
        if (link.mResolvedIndexState == mNodeIndexState && link.mResolvedID == link.mDlgObjID)
            return known;
        known = link.mDlgObjID.IsNull() ? nullptr : FindNode(link.mDlgObjID);
        link.mpResolved = known;
        link.mResolvedIndexState = mNodeIndexState;
        link.mResolvedID = link.mDlgObjID;
        return known;
    }
    // The first node of the name; a console warning when several share it.
    DlgNode* FindNodeByName(Symbol name);
    DlgFolder* GetFolder(int index);
    DlgFolder* FindFolder(const DlgObjID& id, int* index = nullptr);
    DlgFolder* GetDefFolder() { return FindFolder(mDefFolderID); }
    bool FindOwner(const DlgObjID& childID, DlgNode** node, DlgFolder** folder);
    // The null id when the owner is a folder or unknown.
    DlgObjID GetOwnerNodeID(const DlgObjID& childID);
    DlgChild* FindChild(const DlgObjID& id);
    // Searches the children of nodes with child sets, in node order; folders are not searched.
    DlgChild* FindChildByName(Symbol name);
    // The first folder holding a child that links to the node; or that holds the child id.
    DlgFolder* FindFolderWithChild(const DlgObjID& nodeID);
    DlgFolder* FindFolderWithChildID(const DlgObjID& childID);
    // The graph's own id first, then nodes, folders and children.
    MetaClassDescription* GetObjectDescription(const DlgObjID& id);
    void CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies);

    // A new folder under the id (a new one when null); the first folder becomes the default.
    DlgFolder* AddFolder(Symbol name, const DlgObjID& id);
    // The named folders move to the front in list order, by exchanges.
    void SortFolders(const DCArray<DlgObjID>& ids);

    // Index maintenance; nothing while the indexes are held.
    void HoldIndexes(bool hold) { mIndexHold += hold ? 1 : -1; }
    bool AreIndexesHeld() const { return mIndexHold > 0; }
    void IndexNode(DlgNode* node);
    // Files a node that is not indexed yet (a new or just-read one) without looking for it first.
    void EnterNode(DlgNode* node);
    void UnindexNode(DlgNode* node);
    void IndexNodeChildren(DlgNode* node);
    void IndexFolderChildren(DlgFolder* folder);
    void SetChildOwner(const DlgObjID& childID, const DlgObjID& ownerID);
    int EraseChildOwner(const DlgObjID& childID);
    // Always empties both node maps; refills them unless held (so a held rebuild leaves them empty).
    void RebuildNodeIndex();
    // Adds every folder's and node's children over what is there; nothing while held.
    void RebuildChildIndex();
    void ClearNodeIndexes();
    void ClearChildIndex() { mChildOwners.clear(); }

    // ---- Chains (DlgWalks.cpp) ----
    // Every walk keeps the ids it has passed: a damaged graph whose links lead back to a node
    // already passed stops there, with one console line naming the graph.

    // A node's mNext, or a child's mLink; null otherwise.
    DlgObjID GetNextID(const DlgObjID& id);
    DlgObjID GetPrevID(const DlgObjID& nodeID);
    // The child whose chain holds the node (or the child the id names).
    DlgChild* GetOwningChild(const DlgObjID& id);
    // The place, from 1, in its folder of the chain that holds the node: the part of a dialog
    // written as text, in the text's order. 0 when no folder's chain holds it.
    int GetChainNumber(const DlgObjID& nodeID);
    DlgChild* FindChildLinkingTo(const DlgObjID& nodeID);
    bool ChainContains(const DlgObjID& from, const DlgObjID& target);
    // From a node, or from the node a child links to, along mNext until stop or the chain's end.
    DlgNode* FindInChain(const DlgObjID& start, const DlgObjID& wanted, const DlgObjID& stop);
    DlgNode* FindInChain(DlgChild* start, const DlgObjID& wanted, const DlgObjID& stop);
    bool VerifySequential(const DlgObjID& prev, const DlgObjID& next);
    // The first node of the folder chain that holds the node (or the owner node of the child).
    DlgNode* FindChainFirstNode(const DlgObjID& id);

    // Depth first from the node: each node, then the chains below its children in set order, then
    // the rest of its own chain. False when a link back was cut.
    bool VisitReachable(const DlgObjID& start, const std::function<void(DlgNode& node)>& visit);
    // The same, the visit called directly (DlgWalkMarks.h).
    template <class Visit>
        requires std::is_invocable_v<Visit&, DlgNode&>
    bool VisitReachable(const DlgObjID& start, Visit&& visit)
    {
        return WalkReachable(start, visit);
    }
    // The same, calling every callback of the list with the node's id.
    bool VisitReachable(const DlgObjID& start, const LinkedList<FunctionBase, 0>& callbacks);
    int GetChainContextType(const DlgObjID& id);
    int GetChainContextTypeOf(const DlgObjID& id);
    // Reachable nodes of the class (every class for a filter outside 1..14), folder by folder.
    void CollectNodesOfType(NodeList& out, int typeID);
    // Every node of the graph of the class (every class for 16).
    void CollectNodeIDsOfType(Set<DlgObjID, DlgObjIDLess>& out, int typeID);
    void CollectIDsBelow(const DlgObjID& id, DCArray<DlgObjID>& out, bool recursive);
    void CollectNodeChildIDs(const DlgObjID& nodeID, Set<DlgObjID, DlgObjIDLess>& out);

    // ---- Text (DlgDump.cpp) ----

    // Prints each folder and everything below it to the console, one line an object, indented
    // by depth: a folder's children and their chains one deeper, a node's children one deeper.
    void Dump();
    // Calls the visit with each id from the start (a folder, child or node) in the dump's order,
    // mDumpDepth holding its depth. False when a link back was cut.
    bool VisitAll(const DlgObjID& start, const std::function<void(const DlgObjID& id)>& visit);
    bool VisitAll(const DlgObjID& start, const LinkedList<FunctionBase, 0>& callbacks);
    // The dump's line of a node, child or folder; nothing for an unknown id.
    void DumpLine(const DlgObjID& id);

    // A meta operation to apply to each object of a traversal: the type's own function for the
    // id, else the default; nothing without either (or with a negative id).
    struct ObjectOperation {
        int32_t mID = -1;
        MetaOperation mpDefault = nullptr;
        MetaMemberDescription* mpMember = nullptr;
        void* mpUserData = nullptr;
    };
    // Enter and leave around everything below the folder, node or child with the id: a folder's
    // children; a child (entered and left) then its chain; along a chain each node, its children
    // and their chains, then the node's leave. False when a link back was cut.
    bool ForEachObject(const DlgObjID& id, const ObjectOperation& enter, const ObjectOperation& leave);
    // The parents of the property sets of every node and node child (folder children keep theirs).
    void RefreshObjectProps();

    // ---- Checks and fresh ids (DlgRepair.cpp) ----

    using IDMap = Map<DlgObjID, DlgObjID, DlgObjIDLess>;

    // In dialog debugging mode only (else true at once): mends the links between each node and its
    // neighbours, with one warning; false when it mended something.
    bool Validate();
    // Removes the folder children whose link names no node, with a line each when asked.
    void RemoveDanglingFolderChildren(bool report);
    // Deletes the nodes no folder chain reaches, with a line each; true when there were none and
    // the links were sound.
    bool PurgeUnreferencedNodes();
    // A fresh id for the node (and its children) with the links on both sides following; indexed
    // under it at once when asked and the indexes are not held.
    void RegenerateNodeID(DlgNode* node, bool reindex);
    void RegenerateChildID(DlgChild* child, bool recordOwner, DlgNode* owner);
    // Fresh ids for the graph, its folders, children and nodes, every link following; old to new
    // in the map when one is given.
    void RegenerateAllIDs(IDMap* out);
    void RemapLanguageResIDs(const LanguageDB::IDMap& ids);
    // Both false, with nothing changed, while the language database keeps its ids.
    bool RegenerateLanguageResIDs();
    bool RegenerateAllIDsAndLanguage();

    // ---- Copies and imports (DlgCopy.cpp) ----

    using IDSelection = Set<DlgObjID, DlgObjIDLess>;

    // This graph's folders, nodes and lines become copies of the source's, ids kept; with remap
    // the lines move to new records and the proxies follow, with regenerate every object gets a
    // fresh id. The graph's own id, name, version, chronology, project and resource path stay.
    void CopyFrom(Dlg* source, bool regenerateIDs, bool remapLanguageIDs);
    // A free chain made of the source node and what follows and hangs below it, every object
    // under a fresh id. Without importAll only selected nodes come, and a node that has some of
    // its children selected keeps only those. Null when the source or its node is missing or the
    // node is not selected; what was imported before a failure stays.
    DlgNode* ImportNode(const Handle<Dlg>& source, const DlgObjID& sourceNodeID, const IDSelection& selection,
                        bool importAll, bool importLanguage);
    // A copy of a child of the source node, with its chain, in the same-named set of the target
    // node, under a fresh id. Null when any of them is missing.
    // ImportChild stays with the rest of this interface, though nothing in the engine calls it.
    DlgChild* ImportChild(const Handle<Dlg>& source, const DlgObjID& sourceNodeID, const DlgObjID& targetNodeID,
                          const DlgObjID& sourceChildID, const IDSelection& selection, bool importLanguage);
    // A new folder holding a copy of each chain of the source folder; true when every chain was
    // imported and attached.
    bool ImportFolder(const Handle<Dlg>& source, const DlgObjID& sourceFolderID, bool importLanguage);
    // The node's lines become new records of this graph's database, copied from the source
    // database (this graph's own when null).
    void ImportNodeLanguageResources(DlgNode* node, LanguageDB* source);

    // ---- Edits (DlgEdits.cpp) ----
    // Ids come by value: callers pass links the edit itself rewrites.

    // Directions of MoveChild and MoveObject: within a list of children or folders, or along a chain.
    static constexpr int kMoveUp = 1;
    static constexpr int kMoveDownChain = 2;
    static constexpr int kMoveDown = 3;
    static constexpr int kMoveUpChain = 4;

    // A new node of the factory's class under the id (a fresh one when null); with folderChain it
    // heads a new chain of the folder (the default folder for a null id), after a Start node
    // unless it is one.
    DlgNode* AddNode(DlgNodeFactory* factory, bool folderChain, DlgObjID folderID, DlgObjID nodeID);
    // Cuts first..last out of its chain and closes the gap; the run becomes a free chain. Null
    // when the links need mending or the ids do not form a chain.
    DlgNode* IsolateNode(DlgObjID firstID, DlgObjID lastID, bool detach);
    void DetachChildrenLinkingTo(DlgObjID nodeID);
    bool MoveNodes(DlgObjID firstID, DlgObjID lastID, DlgObjID prevID, DlgObjID nextID);
    bool MoveChain(DlgObjID firstID, DlgObjID prevID, DlgObjID nextID);
    bool MoveNode(DlgObjID id, DlgObjID prevID, DlgObjID nextID);
    // Puts first..last at the head of the child's chain.
    bool AttachChainToChild(DlgChild* child, DlgObjID firstID, DlgObjID lastID);
    bool MoveNodesToFolder(DlgObjID firstID, DlgObjID lastID, DlgObjID folderID);
    bool MoveChainToFolder(DlgObjID firstID, DlgObjID folderID);
    bool MoveNodeToFolder(DlgObjID id, DlgObjID folderID);
    bool MoveChild(DlgChild* child, int direction);
    bool MoveObject(DlgObjID id, int direction);
    // Deletes first..last and every chain below their children.
    bool DeleteNodes(DlgObjID firstID, DlgObjID lastID, bool detach);
    bool DeleteNode(DlgObjID id, bool detach);
    bool DeleteChain(DlgObjID firstID, bool detach);
    bool DeleteObject(DlgObjID id, bool detach);
    // Deletes the node alone; links to it stay as they are.
    bool RemoveNode(DlgObjID id);
    // Never the default folder.
    bool RemoveFolder(DlgObjID id);

    // Against the state taken at construction, load or MarkClean.
    bool IsModified(uint32_t* crc = nullptr);
    void MarkClean();
    bool IsCurrentProject() const;
    // A graph whose database is excluded (the clipboard's) or a null graph is not editable.
    static bool IsEditable(const Dlg* graph);
    uint32_t ComputeStateCRC();

    // Meta operations 15, 16, 20, 22 and 28.
    static int MetaOperation_ObjectState(void* object, MetaClassDescription* description,
                                         MetaMemberDescription* member, void* userData);
    static int MetaOperation_Always(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                    void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* description,
                                           MetaMemberDescription* member, void* userData);
    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* description,
                                          MetaMemberDescription* member, void* userData);

    NodeList mDlgNodes;
    DCArray<Ptr<DlgFolder>> mDlgFolders;
    NameIndex mNodesByName;
    IDIndex mNodesByID;  // changed only through the index functions, which renew its state
    OwnerIndex mChildOwners;
    String mName;
    int32_t mVersion = 1;
    int32_t mChronology = 0;
    DlgObjID mDefFolderID;
    LanguageDB mLangDB;
    int32_t mIndexHold = 0;
    uint32_t mCleanStateCRC = 0;
    uint32_t mProjectID = 0;
    String mResourcePath;
    Set<DlgObjID, DlgObjIDLess> mReachable;
    NodeList* mCollectOut = nullptr;
    int32_t mCollectType = 17;
    int32_t mDumpDepth = 0;
    int32_t mWalkResult = 0;
    // A run found a condition on a game-logic key the game never made and said so (once a graph).
    bool mbMissingKeyReported = false;

private:
    friend class DlgWalkMarks;
    friend class DlgWalkLineHints;

    // Gives the node index a state no graph has had, after any change of mNodesByID.
    void TouchNodeIndex();
    void DeleteContents();
    // The one line of a walk that met a node it had passed.
    void ReportLinkBack(const char* walk) const;
    // VisitReachable's walk (DlgWalkMarks.h).
    template <class Visit>
    bool WalkReachable(const DlgObjID& start, Visit&& visit);
    template <bool kNested, class Visit>
    bool WalkChains(DlgNode* first, DlgWalkMarks& passed, Visit& visit);
    // The last node along mNext from the first; null, after the line, on a link back.
    DlgNode* FindChainLastNode(DlgObjID first, const char* walk);
    struct ImportWalk;
    DlgNode* ImportChain(const DlgObjID& firstID, ImportWalk& walk);
    // A node of the source node's class, copied from it, not indexed; null without a factory.
    DlgNode* AddNodeCopy(DlgNode& source);
    // Deletes the first node under each id; the number deleted.
    int RemoveNodes(const std::vector<DlgObjID>& ids);
    bool IsNextLinkSound(DlgNode& node);
    bool IsPrevLinkSound(DlgNode& node);

    uint64_t mNodeIndexState = 0;
    int32_t mWalksRunning = 0;
    // The memory the last outermost walk read, in order, and where it started: the next walk from
    // there asks for what it will soon read while it works on the current node (DlgWalkLineHints).
    // Hints only; never followed (the objects may be gone since).
    std::vector<uintptr_t> mLastWalkLines;
    size_t mLastWalkLineCount = 0;
    const DlgNode* mpLastWalkStart = nullptr;
};

// Over every graph file of the file system but those whose names begin with "undo": removes the
// language records no line of an editable graph uses, in memory only, with a report line each
// ("graph<tab>id<tab>prefix: text"). False when a removal failed; the pass goes on.
bool PurgeUnusedDlgLines(DCArray<String>& report);
// Dlg::RefreshObjectProps of every cached graph.
void RefreshAllDlgObjectProps();

template <>
struct MetaType<Dlg> {
    static const char* TypeInfoName() { return "class Dlg"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

// The walk of the template VisitReachable, which every file that calls it needs.
#include "dialog/graph/DlgWalkMarks.h"
