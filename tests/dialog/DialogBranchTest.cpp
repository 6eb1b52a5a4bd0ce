// Items, branches and dialogs of the scripted dialogs: defaults and preferences, names made up
// and duplicated, lists edited and reordered, copies with new keys, display names, the playback
// mode's names, older single enter and exit ids folded on reading, and their records.
#include "ScriptedDialogTest.h"

#include "dialog/NoteCollectionMeta.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Drives items, branches and dialogs against the fixture's mResource, the store in which child
// elements live. Parents hold only lists of integer keys and resolve them through that store, so
// an edit shows in two places: the order of keys in the parent, and the sizes of mResItems,
// mResBranches or mResExchanges. The helpers turn key lists into names or plain vectors, so one
// expectation can compare a whole order. Preferences that shape new elements are read during
// construction and must be set before the element is made. The record tests write an element, read
// it into a fresh object and compare both bytes and fields.
class DialogBranchTest : public ScriptedDialogTest {
protected:
    // NewResDialog fills the pointer and answers the key, which is listed in mDialogs here. The
    // dialog comes back with a branch named START already in it, so counts in the tests start from
    // one branch, not zero.
    Ptr<DialogDialog> NewDialog(const char* name = "talk")
    {
        Ptr<DialogDialog> dialog;
        mResource.mDialogs.Add(mResource.NewResDialog(dialog));
        dialog->mName = name;
        return dialog;
    }
    // A key that no longer resolves becomes "<missing>", so a dangling key shows up as a readable
    // mismatch in the comparison and not as a null dereference.
    static std::vector<std::string> Names(const DialogBranch& branch, const DArray<int32_t>& list)
    {
        std::vector<std::string> names;
        for (int32_t key : list) {
            Ptr<DialogItem> item = branch.mpResource->GetResItem(key);
            names.push_back(item != nullptr ? item->mName.c_str() : "<missing>");
        }
        return names;
    }
    // Usable only while each listed key still has its branch: GetBranch answers null for a key
    // that does not resolve, and the name is read from it unchecked.
    static std::vector<std::string> BranchNames(const DialogDialog& dialog)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < dialog.GetNumBranches(); ++i)
            names.push_back(dialog.GetBranch(i)->mName.c_str());
        return names;
    }
    // Compares the keys themselves without a lookup, so it also works for keys that name nothing
    // in the store, as in the test of the older enter and exit ids.
    static std::vector<int32_t> Keys(const DArray<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }
    void SetPlaybackPref(int32_t value)
    {
        DialogItem::EnumPlaybackMode mode{{}, value};
        Prefs().SetKeyValue(Symbol("Default Item Playback Mode"), mode);
    }
};

// An item can be made in three ways here: with a resource, through NewResItem, or with no
// arguments. The first two take the preferred playback mode, and both are checked for each setting
// because callers use either path.
TEST_F(DialogBranchTest, NewItemsTakeTheirDefaultsAndThePreferredPlaybackMode)
{
    DialogItem item(&mResource, String("ask"));
    EXPECT_EQ(item.mDialogElemType, 2);
    EXPECT_EQ(item.mName, String("ask"));
    EXPECT_TRUE(item.mbSpoken);
    EXPECT_TRUE(item.mbAllowAutoActing);
    EXPECT_FALSE(item.mbFallbackModeOn);
    EXPECT_FALSE(item.mbResetCurExchangeOnBranchReEntry);
    EXPECT_FALSE(item.mbCutscene);
    EXPECT_EQ(item.mExitTrigger, 0);
    EXPECT_EQ(item.mFallbackInput, 0);
    EXPECT_EQ(item.mDispTextProxy.GetLangID(), -1);
    EXPECT_EQ(item.mUserData, Symbol());

    MetaClassDescription* modeType = GetMetaClassDescription<DialogItem::EnumPlaybackMode>();
    // The preference value is converted from its name and not written as a number. The 5 expected
    // below is the place of shuffle_die_off, counted from 0, in the list of seven names in the
    // next test.
    DialogItem::EnumPlaybackMode shuffle{{}, 0};
    String name("shuffle_die_off");
    ASSERT_EQ(Meta::PerformOperation(&shuffle, modeType, nullptr, eMetaOp_FromString, &name), eMetaOp_Succeed);
    const struct {
        const char* setting;
        int32_t expected;
    } cases[] = {{"absent", 0}, {"shuffle_die_off", 5}, {"an int", 0}};
    // The "an int" case stores a plain 5 under the key. Taken as it is, that would select
    // shuffle_die_off; the expected 0 shows that a value of another type is ignored and the
    // default stays.
    for (const auto& c : cases) {
        const Symbol key("Default Item Playback Mode");
        // Each pass starts without the key. AddKey then gives it the type of that case; if the key
        // stayed, the int case would run against one still typed as the enum by the pass before.
        Prefs().RemoveKey(key);
        const std::string setting = c.setting;
        if (setting == "shuffle_die_off") {
            Prefs().AddKey(key, modeType);
            Prefs().SetKeyValue(key, shuffle);
        } else if (setting == "an int") {
            Prefs().AddKey(key, GetMetaClassDescription<int>());
            Prefs().SetKeyValue(key, int32_t(5));
        }
        EXPECT_EQ(DialogItem(&mResource).mPlaybackMode.mVal, c.expected) << c.setting;
        Ptr<DialogItem> made;
        mResource.NewResItem(made, String("made"));
        EXPECT_EQ(made->mPlaybackMode.mVal, c.expected) << c.setting;
    }
    // An item made for loading leaves the mode at 0 whatever the preference says.
    EXPECT_EQ(DialogItem().mPlaybackMode.mVal, 0);
}

TEST_F(DialogBranchTest, PlaybackModesConvertByExactName)
{
    MetaClassDescription* type = GetMetaClassDescription<DialogItem::EnumPlaybackMode>();
    const char* const names[] = {"sequential_looping", "sequential_repeat_final", "sequential_die_off",
                                 "shuffle_repeat_all", "shuffle_repeat_final",    "shuffle_die_off",
                                 "first_then_shuffle_repeat_remaining"};
    // The mode starts at -1, which is none of the seven values, so a conversion that reported
    // success without writing could not pass, not even for value 0. The way back must give the
    // same text.
    for (int32_t value = 0; value < 7; ++value) {
        DialogItem::EnumPlaybackMode mode{{}, -1};
        String text(names[value]);
        ASSERT_EQ(Meta::PerformOperation(&mode, type, nullptr, eMetaOp_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(mode.mVal, value);
        String back;
        ASSERT_EQ(Meta::PerformOperation(&mode, type, nullptr, eMetaOp_ToString, &back), eMetaOp_Succeed);
        EXPECT_EQ(back, text);
    }
    // A failed conversion must leave its target alone: the mode holds 2 before the call and still
    // holds 2 after it.
    DialogItem::EnumPlaybackMode mode{{}, 2};
    String wrongCase("Shuffle_Die_Off");
    EXPECT_EQ(Meta::PerformOperation(&mode, type, nullptr, eMetaOp_FromString, &wrongCase), eMetaOp_Fail);
    EXPECT_EQ(mode.mVal, 2);
    // 9 lies outside the seven values 0 to 6, so there is no name to convert it to.
    mode.mVal = 9;
    String out;
    EXPECT_EQ(Meta::PerformOperation(&mode, type, nullptr, eMetaOp_ToString, &out), eMetaOp_Fail);
    // The whole list of captured lines is compared, in call order. A line logged by one of the
    // successful conversions above would therefore fail the test as well.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "MetaOperation_FromString: EnumPlaybackMode - Enum value \"Shuffle_Die_Off\" not found!",
                           "MetaOperation_Totring: EnumPlaybackMode - Value \"9\" not found!"}));
}

TEST_F(DialogBranchTest, ItemDefaultsHoldTheirFourStateKeys)
{
    // The default sets are created before the first GetDefaultProps call, whose handle is then
    // expected to lead to an object.
    CreateItemDefaults();
    CreateDialogDefaults();
    CreateBranchDefaults();
    Handle<PropertySet> item = DialogItem().GetDefaultProps();
    ASSERT_NE(item.GetObject(), nullptr);
    EXPECT_TRUE(item.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    // Each variable starts at something other than the expected answer: false for true, -1 for 0,
    // true for false, and one element for an empty array. A GetKeyValue that answered true without
    // writing would be caught.
    bool visible = false, visited = true;
    int32_t index = -1;
    DCArray<ULong32> used;
    used.AppendElement(ULong32(3));
    EXPECT_TRUE(item->GetKeyValue(Symbol("dlg visible"), visible));
    EXPECT_TRUE(item->GetKeyValue(Symbol("dlg current exchange index"), index));
    EXPECT_TRUE(item->GetKeyValue(Symbol("dlg visited"), visited));
    EXPECT_TRUE(item->GetKeyValue(Symbol("dlg used exchange IDs"), used));
    EXPECT_TRUE(visible);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(visited);
    EXPECT_EQ(used.GetSize(), 0);
    // Pins the number of keys the set holds itself, so a fifth state key in the item defaults has
    // to be reflected here. Dialogs and branches have default sets too, but with no keys of their
    // own.
    EXPECT_EQ(item->GetOwnKeyCount(), 4);
    for (Handle<PropertySet> empty : {DialogDialog().GetDefaultProps(), DialogBranch().GetDefaultProps()}) {
        ASSERT_NE(empty.GetObject(), nullptr);
        EXPECT_EQ(empty->GetOwnKeyCount(), 0);
    }
}

// Every field set on the source differs from what a new item holds, so a field that CopyFrom
// skipped would show up as a default in the copy.
TEST_F(DialogBranchTest, ItemCopiesTakeEveryFieldButUserDataAndCopyTheirExchanges)
{
    Ptr<DialogItem> source;
    mResource.NewResItem(source, String("source"));
    source->mUID = 10;
    source->mPlaybackMode.mVal = 4;
    source->mExitTrigger = 2;
    source->mEnterScript = "enter()";
    source->mExitScript = "exit()";
    source->mBranchLink = "yard";
    source->mbSpoken = false;
    source->mbAllowAutoActing = false;
    source->mbCutscene = true;
    source->mbResetCurExchangeOnBranchReEntry = true;
    source->mhTexture = Handle<ZarnTexture>(String("pick.d3dtx"));
    source->mbFallbackModeOn = true;
    source->mFallbackInput = 3;
    source->mDispTextProxy.SetLangID(8);
    source->mUserData = Symbol("user");
    for (int i = 0; i < 3; ++i)
        AddLine(*source->AddNewExchange(), 20 + i);

    Ptr<DialogItem> copy;
    mResource.NewResItem(copy, String());
    copy->mUID = 11;
    AddLine(*copy->AddNewExchange(), 99);
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->mName, String("source"));
    EXPECT_EQ(copy->mPlaybackMode.mVal, 4);
    EXPECT_EQ(copy->mExitTrigger, 2);
    EXPECT_EQ(copy->mEnterScript, String("enter()"));
    EXPECT_EQ(copy->mExitScript, String("exit()"));
    EXPECT_EQ(copy->mBranchLink, String("yard"));
    EXPECT_FALSE(copy->mbSpoken);
    EXPECT_FALSE(copy->mbAllowAutoActing);
    EXPECT_TRUE(copy->mbCutscene);
    EXPECT_TRUE(copy->mbResetCurExchangeOnBranchReEntry);
    EXPECT_EQ(copy->mhTexture.GetObjectName(), String("pick.d3dtx"));
    EXPECT_TRUE(copy->mbFallbackModeOn);
    EXPECT_EQ(copy->mFallbackInput, 3);
    EXPECT_EQ(copy->mDispTextProxy.GetLangID(), 8);
    // User data is the one field left out: the source holds "user", while the copy keeps the empty
    // symbol it was made with.
    EXPECT_EQ(copy->mUserData, Symbol());
    ASSERT_EQ(copy->GetNumExchanges(), 3);
    for (int i = 0; i < 3; ++i) {
        // The exchanges are new elements under new keys, not shared ones. Their parent id is
        // already 11 without a call to PropagateParentUIDs, because the copy had its id before
        // CopyFrom ran. The lines keep their language ids 20, 21 and 22.
        EXPECT_NE(copy->mExchanges[i], source->mExchanges[i]);
        EXPECT_EQ(copy->GetExchange(i)->mParentUID, 11u);
        EXPECT_EQ(copy->GetExchange(i)->GetLine(0)->mLangResProxy.GetLangID(), 20 + i);
    }
    // The copy's earlier exchange and its line are gone from the store.
    EXPECT_EQ(mResource.mResExchanges.size(), 6u);
    // Three exchanges with one line each on both sides make 3 + 3 = 6. Had the line with id 99
    // stayed in the store, there would be 7.
    EXPECT_EQ(mResource.mResLines.size(), 6u);
}

TEST_F(DialogBranchTest, ItemExchangeListsEditByIndexAndPointer)
{
    Ptr<DialogItem> item;
    mResource.NewResItem(item, String("i"));
    // The id is set before anything is added, since a new exchange takes its parent id from the
    // item when it is added.
    item->mUID = 4;
    Ptr<DialogExchange> a = item->AddNewExchange();
    Ptr<DialogExchange> b = item->AddNewExchange();
    Ptr<DialogExchange> c = item->AddExchangeCopy(a.Get());
    EXPECT_EQ(item->AddExchangeCopy(nullptr), nullptr);
    EXPECT_EQ(b->mParentUID, 4u);
    EXPECT_EQ(item->IndexOfExchange(c.Get()), 2);
    EXPECT_TRUE(item->ContainsExchange(b->GetID()));

    // True moves towards the front, false towards the end, and a move off either end answers
    // false. The list goes from a, b, c to b, a, c; removing b leaves a, c, and removing the last
    // leaves a alone.
    EXPECT_FALSE(item->MoveExchange(a.Get(), true));
    EXPECT_TRUE(item->MoveExchange(a.Get(), false));
    EXPECT_EQ(item->GetExchange(1), a);
    EXPECT_FALSE(item->MoveExchange(c.Get(), false));
    EXPECT_EQ(item->GetExchange(3), nullptr);
    EXPECT_EQ(item->GetExchange(-1), nullptr);
    EXPECT_FALSE(item->RemoveExchangeAt(3));
    EXPECT_FALSE(item->RemoveExchangeAt(-1));
    EXPECT_TRUE(item->RemoveExchange(b.Get()));
    // The local pointer keeps b alive after its removal, so the same call can be made again. It
    // answers false because the item no longer lists that exchange.
    EXPECT_FALSE(item->RemoveExchange(b.Get()));
    EXPECT_TRUE(item->RemoveLastExchange());
    EXPECT_EQ(item->GetNumExchanges(), 1);
    EXPECT_EQ(mResource.mResExchanges.size(), 1u);

    // The exchange that is left has no id of its own yet, which is enough to make the whole item
    // invalid. Giving it 5 settles that.
    EXPECT_FALSE(item->HasValidUIDs());
    a->mUID = 5;
    EXPECT_TRUE(item->HasValidUIDs());
    // Breaks the link by hand to show that PropagateParentUIDs writes the item's id 4 into
    // children that are already listed.
    a->mParentUID = 0;
    item->PropagateParentUIDs();
    EXPECT_EQ(a->mParentUID, 4u);
    // Clearing removes the exchanges from the store as well as from the item's list; the local
    // pointers do not keep them listed anywhere.
    item->ClearChildren();
    EXPECT_EQ(item->GetNumExchanges(), 0);
    EXPECT_TRUE(mResource.mResExchanges.empty());
    EXPECT_FALSE(item->RemoveLastExchange());
}

TEST_F(DialogBranchTest, DisplayNamesPreferChosenNamesThenTexts)
{
    UseRecords({{1, "BOB", "Proxy text"}, {2, "BOB", "Hi"}});
    // A name that starts with "item" and a number above zero, in either case, counts as made up
    // and gives way to a text; "item 0" and "items" count as chosen and win over the proxy. With
    // no proxy text, a made-up or empty name falls through to the first exchange, so "item 7" with
    // proxy -1 shows "Hi".
    const struct {
        const char* name;
        int32_t proxy;
        const char* shown;
    } cases[] = {
        {"item 3", 1, "Proxy text"},
        {"Item 3 extra", 1, "Proxy text"},
        {"item 0", 1, "item 0"},
        {"items", 1, "items"},
        {"Ask about the key", 1, "Ask about the key"},
        {"", -1, "Hi"},
        {"item 7", -1, "Hi"},
    };
    for (const auto& c : cases) {
        Ptr<DialogItem> item;
        mResource.NewResItem(item, String(c.name));
        item->mDispTextProxy.SetLangID(c.proxy);
        // Every item gets an exchange whose line says "Hi", so that the last fallback has a text
        // that differs from both the name and the proxy.
        AddLine(*item->AddNewExchange(), 2);
        EXPECT_EQ(std::string(item->GetDisplayName(true).c_str()), c.shown) << c.name;
    }
    // Without exchanges a made-up name is all there is.
    Ptr<DialogItem> bare;
    mResource.NewResItem(bare, String("item 4"));
    EXPECT_EQ(bare->GetDisplayName(true), String("item 4"));
}

TEST_F(DialogBranchTest, DialogsStartWithOneStartBranchFoundIgnoringCase)
{
    Ptr<DialogDialog> dialog = NewDialog();
    EXPECT_EQ(dialog->mDialogElemType, 4);
    ASSERT_EQ(dialog->GetNumBranches(), 1);
    EXPECT_EQ(dialog->GetBranch(0)->mName, String("START"));
    EXPECT_EQ(dialog->GetStartBranch(), dialog->GetBranch(0));
    EXPECT_EQ(dialog->GetBranch(0)->mDialogElemType, 3);
    dialog->GetBranch(0)->mName = "Start";
    EXPECT_EQ(dialog->GetStartBranch(), dialog->GetBranch(0));
    // The start branch is found by its name alone and not by its place: once renamed to something
    // else, the first branch is no longer the start branch, and the answer is null.
    dialog->GetBranch(0)->mName = "begin";
    EXPECT_EQ(dialog->GetStartBranch(), nullptr);
    // Made without a resource, as for loading, a dialog gets no START branch.
    EXPECT_EQ(DialogDialog().GetNumBranches(), 0);
}

TEST_F(DialogBranchTest, NewAndDuplicateNamesAreTheFirstFree)
{
    Ptr<DialogDialog> dialog = NewDialog();
    // The name is changed only in its case, and the next branch still becomes "branch 2" and not a
    // second number 1. Free names are therefore looked for ignoring case.
    dialog->AddNewBranch()->mName = "Branch 1";
    EXPECT_EQ(dialog->AddNewBranch()->mName, String("branch 2"));

    Ptr<DialogBranch> intro = dialog->AddNewBranch();
    intro->mName = "intro";
    dialog->AddNewBranch()->mName = "intro1";
    intro->mUID = 70;
    intro->AddNewItem();
    intro->AddNewEnterItem();
    intro->AddNewExitItem();
    // The duplicate takes the source's name with the first free number appended. "intro1" was
    // taken by hand above, so the result is "intro2"; "solo" further down has no rival and becomes
    // "solo1".
    Ptr<DialogBranch> copy = dialog->DuplicateBranch(intro.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mName, String("intro2"));
    // Items in all three lists must receive the branch's id, and their keys must be new ones that
    // the source branch does not contain.
    copy->mUID = 71;
    copy->PropagateParentUIDs();
    for (const DArray<int32_t>* list : {&copy->mItems, &copy->mEnterItems, &copy->mExitItems}) {
        ASSERT_EQ(list->GetSize(), 1);
        EXPECT_FALSE(intro->ContainsItem((*list)[0]));
        EXPECT_EQ(mResource.GetResItem((*list)[0])->mParentUID, 71u);
    }
    EXPECT_EQ(dialog->DuplicateBranch(nullptr), nullptr);
    Ptr<DialogBranch> fresh = dialog->AddNewBranch();
    fresh->mName = "solo";
    EXPECT_EQ(dialog->DuplicateBranch(fresh.Get())->mName, String("solo1"));

    Ptr<DialogBranch> branch = dialog->GetStartBranch();
    // Kind 0 is the enter list, 1 the exit list and 2 the plain one, the same numbers that
    // DuplicateItem takes. Each list counts from 1 on its own, so "Exit 1" follows "item 2".
    const struct {
        int32_t kind;
        const char* list;
        const char* name;
    } adds[] = {{2, "plain", "item 1"}, {2, "plain", "item 2"}, {0, "enter", "Enter 1"},
                {1, "exit", "Exit 1"},  {1, "exit", "Exit 2"}};
    for (const auto& a : adds) {
        Ptr<DialogItem> item = a.kind == 0 ? branch->AddNewEnterItem()
                               : a.kind == 1 ? branch->AddNewExitItem()
                                             : branch->AddNewItem();
        EXPECT_EQ(item->mName, String(a.name)) << a.list;
        EXPECT_EQ(branch->GetItemListKind(item.Get()), a.kind);
    }
    // The names are now "ITEM 3" and "item 2". The lowest free number is 1, so the next item is
    // "item 1"; after that 1, 2 and 3 are taken, whatever their case, and the next one is "item
    // 4".
    branch->GetItem(0)->mName = "ITEM 3";
    EXPECT_EQ(branch->AddNewItem()->mName, String("item 1"));
    EXPECT_EQ(branch->AddNewItem()->mName, String("item 4"));

    Ptr<DialogItem> source = branch->GetItem(1);
    // Only kinds 0 to 2 name a list. Any other kind tried here, like a null source, yields null.
    EXPECT_EQ(branch->DuplicateItem(source.Get(), 3), nullptr);
    EXPECT_EQ(branch->DuplicateItem(source.Get(), -1), nullptr);
    EXPECT_EQ(branch->DuplicateItem(nullptr, 0), nullptr);
    Ptr<DialogItem> exitCopy = branch->DuplicateItem(source.Get(), 1);
    ASSERT_NE(exitCopy, nullptr);
    // The number is appended to the whole name and not added to the one in it: "item 2" becomes
    // "item 21", and "Enter 1" below becomes "Enter 11". Both keep the source's name although they
    // land in another list.
    EXPECT_EQ(exitCopy->mName, String("item 21"));
    EXPECT_EQ(branch->GetItemListKind(exitCopy.Get()), 1);
    EXPECT_EQ(branch->IndexOfExitItem(exitCopy.Get()), 2);
    Ptr<DialogItem> unique = branch->FindEnterItem(String("ENTER 1"));
    ASSERT_NE(unique, nullptr);
    EXPECT_EQ(branch->DuplicateItem(unique.Get(), 2)->mName, String("Enter 11"));
}

TEST_F(DialogBranchTest, ItemsMoveAndLeaveByList)
{
    Ptr<DialogBranch> branch = NewDialog()->GetStartBranch();
    Ptr<DialogItem> a = branch->AddNewItem();
    Ptr<DialogItem> b = branch->AddNewItem();
    Ptr<DialogItem> enter = branch->AddNewEnterItem();
    Ptr<DialogItem> exit1 = branch->AddNewExitItem();
    Ptr<DialogItem> exit2 = branch->AddNewExitItem();
    // Kept to show that a refused move leaves the order as it was, beyond just answering false.
    const std::vector<std::string> plain = Names(*branch, branch->mItems);

    EXPECT_FALSE(branch->MoveItem(a.Get(), true));
    EXPECT_EQ(Names(*branch, branch->mItems), plain);
    EXPECT_TRUE(branch->MoveItem(a.Get(), false));
    EXPECT_EQ(Names(*branch, branch->mItems), (std::vector<std::string>{"item 2", "item 1"}));
    // The enter list holds a single item, so there is no neighbour to change places with.
    EXPECT_FALSE(branch->MoveItem(enter.Get(), true));
    EXPECT_TRUE(branch->MoveItem(exit2.Get(), true));
    EXPECT_EQ(Names(*branch, branch->mExitItems), (std::vector<std::string>{"Exit 2", "Exit 1"}));
    // MoveChild takes a key, and answers true here although "Exit 2" already heads its list after
    // the move before. The answer tells that the branch holds the child, not that the order
    // changed; 999 is no child and gets false.
    EXPECT_TRUE(branch->MoveChild(exit2->GetID(), true));
    EXPECT_FALSE(branch->MoveChild(999, true));
    // An item listed twice, once without a neighbour, moves where it has one.
    branch->mEnterItems.Add(b->GetID());
    // Since the first swap b heads mItems and cannot go further up there. In mEnterItems it stands
    // behind "Enter 1", so that is the list that changes.
    EXPECT_TRUE(branch->MoveItem(b.Get(), true));
    EXPECT_EQ(Names(*branch, branch->mEnterItems), (std::vector<std::string>{"item 2", "Enter 1"}));
    // Takes out the extra key only. The item itself must stay in the store, because mItems still
    // lists it and the counts below include it.
    DialogKeys::Remove(branch->mEnterItems, b->GetID());

    EXPECT_EQ(branch->GetItem(5), nullptr);
    EXPECT_EQ(branch->GetExitItem(-1), nullptr);
    EXPECT_EQ(branch->GetEnterItem(1), nullptr);
    EXPECT_FALSE(branch->RemoveItemAt(2));
    EXPECT_FALSE(branch->RemoveExitItemAt(-1));
    EXPECT_EQ(branch->FindExitItem(String("exit 1")), exit1);
    // The key is saved before the removal, so that both the branch and the store can be asked
    // about it afterwards.
    const int32_t exit1Key = exit1->GetID();
    EXPECT_TRUE(branch->RemoveItemAnywhere(exit1.Get()));
    EXPECT_FALSE(branch->ContainsItem(exit1Key));
    EXPECT_EQ(mResource.GetResItem(exit1Key), nullptr);
    EXPECT_TRUE(branch->RemoveLastEnterItem());
    EXPECT_FALSE(branch->RemoveLastEnterItem());
    EXPECT_TRUE(branch->RemoveItem(a.Get()));
    EXPECT_FALSE(branch->RemoveItem(a.Get()));
    EXPECT_EQ(branch->GetNumItems(), 1);
    // Five items were made; "Exit 1", "Enter 1" and a have gone, which leaves b and "Exit 2".
    EXPECT_EQ(mResource.mResItems.size(), 2u);
    branch->ClearChildren();
    EXPECT_TRUE(mResource.mResItems.empty());
}

TEST_F(DialogBranchTest, BranchesKeepBackgroundChoresUnlessThePreferenceSaysOtherwise)
{
    EXPECT_TRUE(DialogBranch(&mResource).mPersistBGChore);
    // The preference affects branches made after it is set, including the START branch that a new
    // dialog makes for itself. Without the key the flag is true.
    Prefs().SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), false);
    EXPECT_FALSE(DialogBranch(&mResource).mPersistBGChore);
    EXPECT_FALSE(NewDialog()->GetStartBranch()->mPersistBGChore);
    Prefs().SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), true);
    EXPECT_TRUE(DialogBranch(&mResource).mPersistBGChore);
}

TEST_F(DialogBranchTest, DialogBranchListsEditAndCopy)
{
    Ptr<DialogDialog> dialog = NewDialog();
    dialog->mUID = 1;
    Ptr<DialogBranch> second = dialog->AddNewBranch();
    Ptr<DialogBranch> third = dialog->AddNewBranch();
    EXPECT_EQ(second->mParentUID, 1u);
    EXPECT_FALSE(dialog->MoveBranch(dialog->GetBranch(0).Get(), true));
    EXPECT_TRUE(dialog->MoveBranch(third.Get(), true));
    EXPECT_EQ(BranchNames(*dialog), (std::vector<std::string>{"START", "branch 2", "branch 1"}));
    // Puts the third branch back behind the second, so the order is START, "branch 1", "branch 2"
    // again when the dialog is copied.
    EXPECT_TRUE(dialog->MoveChild(third->GetID(), false));
    EXPECT_FALSE(dialog->MoveChild(77, false));
    third->AddNewItem();

    Ptr<DialogDialog> copy;
    mResource.AddResDialogCopy(dialog.Get(), &copy);
    EXPECT_EQ(BranchNames(*copy), BranchNames(*dialog));
    // The copy brings three new branches and a second item, so the store holds 3 + 3 branches and
    // 1 + 1 items.
    EXPECT_EQ(mResource.mResBranches.size(), 6u);
    EXPECT_EQ(mResource.mResItems.size(), 2u);

    EXPECT_FALSE(dialog->RemoveBranchAt(3));
    EXPECT_FALSE(dialog->RemoveBranchAt(-1));
    EXPECT_EQ(dialog->GetBranch(3), nullptr);
    // Removing a branch also removes its items from the store. The one item left belongs to the
    // copy.
    EXPECT_TRUE(dialog->RemoveBranch(third.Get()));
    EXPECT_FALSE(dialog->RemoveBranch(third.Get()));
    EXPECT_EQ(mResource.mResItems.size(), 1u);
    // The last branch in the list goes first, and START is not protected: the second call removes
    // it, and the third finds nothing. The three branches still stored are the copy's.
    EXPECT_TRUE(dialog->RemoveLastBranch());
    EXPECT_TRUE(dialog->RemoveLastBranch());
    EXPECT_FALSE(dialog->RemoveLastBranch());
    EXPECT_EQ(mResource.mResBranches.size(), 3u);
    // A key whose branch is gone stays listed but is skipped.
    dialog->mBranches.Add(1234);
    EXPECT_EQ(dialog->FindBranch(String("start")), nullptr);
    EXPECT_EQ(dialog->GetBranch(0), nullptr);
    EXPECT_EQ(dialog->IndexOfBranch(second.Get()), -1);
    EXPECT_TRUE(dialog->HasValidUIDs());
}

TEST_F(DialogBranchTest, ReadingFoldsTheOlderSingleEnterAndExitIds)
{
    // The older id is appended behind the listed keys, so 7 with list 3 gives 3, 7. An id that is
    // already listed is not added again, and 0 stands for no id.
    const struct {
        int32_t enterID;
        std::vector<int32_t> enterItems;
        int32_t exitID;
        std::vector<int32_t> exitItems;
        std::vector<int32_t> enterAfter, exitAfter;
    } cases[] = {
        {7, {3}, 0, {}, {3, 7}, {}},
        {7, {7}, 0, {}, {7}, {}},
        {0, {}, 9, {}, {}, {9}},
        {0, {2}, 0, {5}, {2}, {5}},
    };
    for (const auto& c : cases) {
        DialogBranch branch(&mResource, String("legacy"));
        branch.mEnterItemID = c.enterID;
        branch.mExitItemID = c.exitID;
        for (int32_t key : c.enterItems)
            branch.mEnterItems.Add(key);
        for (int32_t key : c.exitItems)
            branch.mExitItems.Add(key);
        const Bytes bytes = Write(branch);
        // Writing leaves the object as it was: the folding is part of reading, not of writing.
        EXPECT_EQ(branch.mEnterItemID, c.enterID);
        DialogBranch read;
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(Keys(read.mEnterItems), c.enterAfter);
        EXPECT_EQ(Keys(read.mExitItems), c.exitAfter);
        // After reading, the key lives in the list alone and the single ids are back at 0.
        EXPECT_EQ(read.mEnterItemID, 0);
        EXPECT_EQ(read.mExitItemID, 0);
        EXPECT_EQ(read.mName, String("legacy"));
    }
}

TEST_F(DialogBranchTest, RecordsWriteReadAndWriteTheSameBytes)
{
    Ptr<DialogDialog> dialog = NewDialog("tavern");
    dialog->mUID = 100;
    for (const char* name : {"gossip", "farewell"})
        dialog->AddNewBranch()->mName = name;
    for (int32_t i = 0; i < dialog->GetNumBranches(); ++i) {
        Ptr<DialogBranch> branch = dialog->GetBranch(i);
        branch->AddNewEnterItem();
        branch->AddNewItem();
        branch->AddNewExitItem();
        branch->mEnterScript = "enter()";
        // Only the middle branch, "gossip", has the flag off, so records with either value are
        // written and read.
        branch->mPersistBGChore = i != 1;
    }
    Ptr<DialogItem> item = dialog->GetStartBranch()->GetItem(0);
    for (int i = 0; i < 3; ++i)
        AddLine(*item->AddNewExchange(), i + 1);
    item->mUserData = Symbol("user data");
    item->mPlaybackMode.mVal = 6;
    item->mhTexture = Handle<ZarnTexture>(String("pick.d3dtx"));
    item->mDispTextProxy.SetLangID(12);

    // Five records are tried: the dialog, one item and each of the three branches.
    std::vector<DialogBase*> elements = {dialog.Get(), item.Get()};
    for (int32_t i = 0; i < dialog->GetNumBranches(); ++i)
        elements.push_back(dialog->GetBranch(i).Get());
    for (DialogBase* element : elements) {
        MetaClassDescription* type = element->GetMetaDescription();
        const Bytes bytes = WriteBytes(element, type);
        // Objects made through the type description are held as void pointers, so they must be
        // deleted through the same description, which knows the destructor to run.
        void* read = type->New();
        ASSERT_TRUE(ReadBytes(bytes, read, type)) << type->GetTypeName().c_str();
        EXPECT_EQ(WriteBytes(read, type), bytes) << type->GetTypeName().c_str();
        // Cut short, the record fails with a console line.
        mCapture.Clear();
        void* cut = type->New();
        EXPECT_FALSE(ReadBytes(Bytes(bytes.begin(), bytes.end() - 3), cut, type)) << type->GetTypeName().c_str();
        EXPECT_FALSE(mCapture.Lines().empty());
        type->Delete(cut);
        type->Delete(read);
    }
    // Equal bytes alone would not reveal a field that is left out of the record altogether, so
    // some fields are also compared by value in objects read anew.
    DialogItem readItem;
    ASSERT_TRUE(Read(Write(*item), readItem));
    EXPECT_EQ(readItem.mUserData, Symbol("user data"));
    EXPECT_EQ(readItem.mPlaybackMode.mVal, 6);
    EXPECT_EQ(Keys(readItem.mExchanges), Keys(item->mExchanges));
    EXPECT_EQ(readItem.mhTexture.GetObjectName(), String("pick.d3dtx"));
    DialogDialog readDialog;
    ASSERT_TRUE(Read(Write(*dialog), readDialog));
    EXPECT_EQ(readDialog.mName, String("tavern"));
    EXPECT_EQ(Keys(readDialog.mBranches), Keys(dialog->mBranches));
}

TEST_F(DialogBranchTest, CollectingWalksIntoChildrenWhenAsked)
{
    Ptr<DialogDialog> dialog = NewDialog();
    Ptr<DialogItem> item = dialog->GetStartBranch()->AddNewItem();
    AddLine(*item->AddNewExchange(), 1);
    AddLine(*item->AddNewExchange(), 2);
    // With word 1 the item yields 1 proxy of its own, 2 from its exchanges and 2 from their lines,
    // 5 together. The dialog reaches the same 2 note collections by way of its branch and item,
    // and with word 0 it finds none, having none itself.
    const struct {
        DialogBase* element;
        MetaClassDescription* wanted;
        int32_t word;
        size_t found;
    } cases[] = {
        // The item's own proxy, each exchange's display proxy and each line's proxy.
        {item.Get(), GetMetaClassDescription<LanguageResourceProxy>(), 1, 5},
        {item.Get(), GetMetaClassDescription<LanguageResourceProxy>(), 0, 1},
        {item.Get(), GetMetaClassDescription<NoteCollection>(), 1, 2},
        {dialog.Get(), GetMetaClassDescription<NoteCollection>(), 1, 2},
        {dialog.Get(), GetMetaClassDescription<NoteCollection>(), 0, 0},
    };
    for (const auto& c : cases) {
        // The set belongs to this pass and must be released with DeleteVoidPtrSet; what it
        // collects are pointers into the elements, which stay with the store.
        MetaCollectTyped record = StdSet::NewVoidPtrSet(c.wanted);
        record.mWord = c.word;
        EXPECT_NE(Meta::PerformOperation(c.element, c.element->GetMetaDescription(), nullptr, eMetaOp_CollectTyped,
                                         &record),
                  eMetaOp_Fail);
        EXPECT_EQ(record.mpObjects->size(), c.found) << c.element->GetMetaDescription()->GetTypeName().c_str();
        StdSet::DeleteVoidPtrSet(record);
    }
    // The casts give the braced list a single element type. Without them its three pointer types
    // differ, and the loop would not compile.
    for (DialogBase* element : {static_cast<DialogBase*>(dialog.Get()), static_cast<DialogBase*>(item.Get()),
                                static_cast<DialogBase*>(dialog->GetStartBranch().Get())}) {
        EXPECT_EQ(Meta::PerformOperation(element, element->GetMetaDescription(), nullptr, 4, nullptr),
                  eMetaOp_Succeed);
    }
}

} // namespace
