#pragma once
// One scripted-dialog file in memory (extension "dlg"): it owns every element, one map per kind
// from a positive key to the element, and keeps the ordered top-level lists of dialogs, solo
// items and texts. Elements name their children by key and their resource by a plain pointer;
// the resource hands out keys, answers lookups and creates, copies and removes elements. A key
// that the map of its kind does not hold is refused or skipped by every operation here.
//
// Main thread only.

#include "dialog/scripted/DialogElementPool.h"
#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaType.h"

#include <cstdint>

class DialogBase;
class DialogBranch;
class DialogDialog;
class DialogExchange;
class DialogItem;
class DialogLine;
class DialogText;
class MetaStream;
struct MetaCollectTyped;
class PropertySet;
struct ScriptRowOptions;

// A kind's elements by key; the nodes come from the element pools' node pool.
template <class T>
using DialogElementMap = Map<int32_t, Ptr<T>, std::less<int32_t>, DialogNodeAllocator<std::pair<const int32_t, Ptr<T>>>>;

class DialogResource {
public:
    static constexpr int32_t kMaxKey = 2147483647;

    DialogResource() = default;
    ~DialogResource();
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;

    int32_t NextDialogID() { return NextKey(mResDialogs, miNextDialogID); }
    int32_t NextBranchID() { return NextKey(mResBranches, miNextBranchID); }
    int32_t NextItemID() { return NextKey(mResItems, miNextItemID); }
    int32_t NextExchangeID() { return NextKey(mResExchanges, miNextExchangeID); }
    int32_t NextLineID() { return NextKey(mResLines, miNextLineID); }
    int32_t NextTextID() { return NextKey(mResTexts, miNextTextID); }
    int32_t NextChoreID();

    // The element at that index of the top-level list; null outside it.
    Ptr<DialogDialog> GetDialog(int32_t index) const;
    Ptr<DialogItem> GetSoloItem(int32_t index) const;
    Ptr<DialogText> GetText(int32_t index) const;
    Ptr<DialogDialog> FindDialog(const String& name) const;
    Ptr<DialogItem> FindSoloItem(const String& name, bool bActiveOnly) const;
    Ptr<DialogText> FindText(const String& name) const;

    Ptr<DialogDialog> GetResDialog(int32_t key) const { return Find(mResDialogs, key); }
    Ptr<DialogBranch> GetResBranch(int32_t key) const { return Find(mResBranches, key); }
    Ptr<DialogItem> GetResItem(int32_t key) const { return Find(mResItems, key); }
    Ptr<DialogExchange> GetResExchange(int32_t key) const { return Find(mResExchanges, key); }
    Ptr<DialogLine> GetResLine(int32_t key) const { return Find(mResLines, key); }
    Ptr<DialogText> GetResText(int32_t key) const { return Find(mResTexts, key); }
    int32_t GetResDialogID(const DialogDialog* dialog) const { return KeyOf(mResDialogs, dialog); }
    int32_t GetResBranchID(const DialogBranch* branch) const { return KeyOf(mResBranches, branch); }
    int32_t GetResItemID(const DialogItem* item) const { return KeyOf(mResItems, item); }
    int32_t GetResExchangeID(const DialogExchange* exchange) const { return KeyOf(mResExchanges, exchange); }
    int32_t GetResLineID(const DialogLine* line) const { return KeyOf(mResLines, line); }
    int32_t GetResTextID(const DialogText* text) const { return KeyOf(mResTexts, text); }

    // Dialogs, branches, items, exchanges, lines, texts, each in key order; the first wins.
    Ptr<DialogBase> FindElementByUID(uint32_t uid) const;
    Ptr<DialogDialog> FindResDialogByUID(uint32_t uid) const { return FindByUID(mResDialogs, uid); }
    Ptr<DialogBranch> FindResBranchByUID(uint32_t uid) const { return FindByUID(mResBranches, uid); }
    Ptr<DialogItem> FindResItemByUID(uint32_t uid) const { return FindByUID(mResItems, uid); }
    Ptr<DialogExchange> FindResExchangeByUID(uint32_t uid) const { return FindByUID(mResExchanges, uid); }
    Ptr<DialogLine> FindResLineByUID(uint32_t uid) const { return FindByUID(mResLines, uid); }
    Ptr<DialogText> FindResTextByUID(uint32_t uid) const { return FindByUID(mResTexts, uid); }

    // A new element under a new key; the key. Items and texts take a name.
    int32_t NewResDialog(Ptr<DialogDialog>& out);
    int32_t NewResBranch(Ptr<DialogBranch>& out);
    int32_t NewResItem(Ptr<DialogItem>& out, const String& name);
    int32_t NewResExchange(Ptr<DialogExchange>& out);
    int32_t NewResLine(Ptr<DialogLine>& out);
    int32_t NewResText(Ptr<DialogText>& out, const String& name);

    // A copy of source (which may belong to another resource) under a new key, its children
    // copied under new keys too; the key, or 0 (nothing made) without a source.
    int32_t AddResDialogCopy(const DialogDialog* source, Ptr<DialogDialog>* out = nullptr);
    int32_t AddResBranchCopy(const DialogBranch* source, Ptr<DialogBranch>* out = nullptr);
    int32_t AddResItemCopy(const DialogItem* source, Ptr<DialogItem>* out = nullptr);
    int32_t AddResExchangeCopy(const DialogExchange* source, Ptr<DialogExchange>* out = nullptr);
    int32_t AddResLineCopy(const DialogLine* source, Ptr<DialogLine>* out = nullptr);
    int32_t AddResTextCopy(const DialogText* source, Ptr<DialogText>* out = nullptr);

    // Removes the element and, through its ClearChildren, its subtree; false for a key the map
    // does not hold.
    bool RemoveResDialog(int32_t key);
    bool RemoveResBranch(int32_t key);
    bool RemoveResItem(int32_t key);
    bool RemoveResExchange(int32_t key);
    bool RemoveResLine(int32_t key);
    bool RemoveResText(int32_t key);

    // The first free name "dialog N" ("item N", "text N") ignoring case, appended to its list.
    Ptr<DialogDialog> AddNewDialog();
    Ptr<DialogItem> AddNewSoloItem();
    Ptr<DialogText> AddNewText();
    // A copy under the source's name, or that name followed by 1, 2, ... while it is taken. Solo
    // items and texts keep the name as it is when their postfix preference is false. Null
    // without a source.
    Ptr<DialogDialog> ImportDialog(const DialogDialog* source);
    Ptr<DialogItem> ImportSoloItem(const DialogItem* source);
    Ptr<DialogText> ImportText(const DialogText* source);

    void RemoveDialog(const String& name);
    void RemoveDialogByUID(uint32_t uid);
    void RemoveSoloItem(const String& name);
    void RemoveItemByUID(uint32_t uid);
    void RemoveText(const String& name);
    // Removes, with a line each on "Dialog System", what no list or parent refers to: dialogs,
    // branches, items (solo items stay), exchanges, lines, texts, in that order.
    void RemoveUnreferenced();
    // Every element and the three top-level lists.
    void DeleteAllElements();

    // FindDialogByTaskID and FindItemByTaskID stay with the rest of this interface, though nothing in the engine
    // calls them.
    Ptr<DialogDialog> FindDialogByTaskID(uint32_t taskID) const;
    Ptr<DialogItem> FindItemByTaskID(uint32_t taskID) const;

    bool MoveDialog(const DialogDialog* dialog, bool bUp);
    bool MoveSoloItem(const DialogItem* item, bool bUp);
    bool MoveText(const DialogText* text, bool bUp);
    bool MoveTopLevel(uint32_t uid, bool bUp);

    // Every dialog, then every solo item, computes its actors' style guides down its tree.
    void RefreshActorStyleOverrides();
    // The overrides, then each dialog's and solo item's own refresh.
    void RefreshActorStyles();

    // Language record ids: every element's own, the first occurrence of each kept.
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf);
    void CountLangResIDs(Map<int32_t, int32_t>& counts);
    int32_t CountLangResIDUses(int32_t id);
    void ReplaceLangResID(int32_t oldID, int32_t newID);
    // Every proxy keeps its record's fields and lets go of its id.
    void DetachAllLanguageResources();
    // Marks every record the resource uses as shared; false without a game language database.
    bool ShareAllLanguageResources();
    // Over every "dlg" the directory chain lists; files that do not load are skipped.
    static void CollectAllLangResIDs(DArray<int32_t>& ids, bool bSkipSelf);
    static void CountAllLangResIDs(Map<int32_t, int32_t>& counts);
    static void CollectLangResIDsByResource(Map<String, DArray<int32_t>>& byName, bool bSkipSelf);

    void CollectObjectsOfType(MetaCollectTyped& collector);
    void CollectExchangeChoreNames(Set<String>& names);
    // One recording-script row per line, numbered 10, 20, ... at width 6.
    void CollectScriptRows(DCArray<String>& out, const ScriptRowOptions* options);

    // The default property sets of the element kinds: dialog, branch, item, exchange, line.
    static void LoadDialogElementDefaults();
    // "tool_dialog.prop" in the tool folder's preferences with the six keys at their defaults.
    static bool WriteDefaultToolPrefs();
    static void FillDefaultToolPrefs(PropertySet& set);
    // What the dialog sanity check reports: nothing is examined.
    static bool SanityCheck() { return true; }
    // Replaces the first occurrence of what in text (nothing when absent); a copy of the result.
    static String ReplaceFirst(String& text, const String& what, const String& with);

    // Writes the resource to the named file through the file system; on failure any old file
    // stays as it was.
    bool SaveToFile(const String& name);

    // Operation 20: the counters, lists and ids member-wise, then the six groups of keys and
    // element records. A read that fails anywhere fails whole.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    DialogElementMap<DialogDialog> mResDialogs;
    DialogElementMap<DialogBranch> mResBranches;
    DialogElementMap<DialogItem> mResItems;
    DialogElementMap<DialogExchange> mResExchanges;
    DialogElementMap<DialogLine> mResLines;
    DialogElementMap<DialogText> mResTexts;
    int32_t miNextDialogID = 1;
    int32_t miNextBranchID = 1;
    int32_t miNextItemID = 1;
    int32_t miNextExchangeID = 1;
    int32_t miNextLineID = 1;
    int32_t miNextTextID = 1;
    int32_t miNextChoreID = 1;
    String mResourceName;
    ULong32 mTaskID;
    int32_t mProjectID = -1;
    String mResourcePath;
    DArray<int32_t> mDialogs;
    DArray<int32_t> mSoloItems;
    DArray<int32_t> mTexts;

private:
    template <class T>
    static int32_t NextKey(const DialogElementMap<T>& map, int32_t& counter)
    {
        if (counter < 1)
            counter = 1;
        while (map.find(counter) != map.end())
            counter = counter >= kMaxKey ? 1 : counter + 1;
        return counter;
    }
    template <class T>
    static Ptr<T> Find(const DialogElementMap<T>& map, int32_t key)
    {
        const auto found = map.find(key);
        return found != map.end() ? found->second : Ptr<T>();
    }
    template <class T>
    static int32_t KeyOf(const DialogElementMap<T>& map, const T* element)
    {
        for (const auto& [key, value] : map) {
            if (element != nullptr && value.Get() == element)
                return key;
        }
        return 0;
    }
    template <class T>
    static Ptr<T> FindByUID(const DialogElementMap<T>& map, uint32_t uid);
    template <class T>
    bool RemoveElement(DialogElementMap<T>& map, int32_t key, DArray<int32_t>* topLevel);
    static bool MoveInList(DArray<int32_t>& list, int32_t key, bool bUp);
};

// Other subsystems name the type through its handle without linking the dialog code, so the
// header gives the name and extension only; the dialog code completes the description (members,
// operations, creation) when the type descriptions are registered at start-up.
template <>
struct MetaType<DialogResource> {
    static const char* TypeInfoName() { return "class DialogResource"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "dlg"; }
};
