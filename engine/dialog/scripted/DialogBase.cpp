/*
 * Gives the elements of a scripted dialog their shared parts: an optional rule, style guides, a
 * background chore, text access, a dependent branch that can hide them, and their stored form.
 * Elements reach one another through mpResource, which finds a parent by UID and a branch's items
 * by key. The rule is made on demand, with kHasRule telling that it counts. In a stream the plain
 * members come first, then the rule if kHasRule is set, then the style guides if mbHasStyleGuides
 * is set, and reading depends on that order.
 */
#include "dialog/scripted/DialogBase.h"

#include "chore/Rule.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/ConsoleLine.h"
#include "language/scripted/LanguageDatabase.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <set>
#include <string>

namespace {

const char* const kChannel = "Dialog System";

std::string LowerName(const String& name)
{
    return std::string(name.ToLowerCopy().c_str());
}

// Branch names whose visibility is being worked out, lower-cased, and whether the current
// outermost test has already reported a cycle.
std::set<std::string>& ActiveVisBranches()
{
    // Shared by all elements, this holds the path of nested tests from the outermost branch to the
    // current one, not every branch visited so far.
    static std::set<std::string> sActive;
    return sActive;
}
bool sCycleReported = false;

// The array is always made as exactly this type, so deleting it through its own type is sound.
void DeleteStyleGuides(DCArray<StyleGuideRef>*& guides)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete guides;
#pragma GCC diagnostic pop
    guides = nullptr;
}

}  // namespace

// How deeply branch tests are nested at the moment; zero marks an outermost test.
int DialogBase::sVisibilityDepth = 0;

DialogBase::~DialogBase()
{
    DeleteStyleGuides(mpStyleGuides);
    DeleteRule();
}

void DialogBase::DeleteRule()
{
    if (mpRule != nullptr) {
        // The rule was made through its meta description in GetRule, so it is freed the same way.
        GetMetaClassDescription<Rule>()->Delete(mpRule);
        mpRule = nullptr;
    }
    mFlags.Clear(kHasRule);
}

void DialogBase::CollectLangResIDs(DArray<int32_t>&, bool, bool) {}
void DialogBase::CountLangResIDs(LangResIDCounts&, bool, bool) {}

String DialogBase::GetDisplayName(bool)
{
    return String();
}

void DialogBase::RefreshActorStyles(bool bRefreshResource)
{
    if (bRefreshResource && mpResource != nullptr)
        mpResource->RefreshActorStyleOverrides();
}

void DialogBase::ApplyActorStyleOverrides(const ActorStyleMap&) {}

bool DialogBase::MoveChild(int32_t, bool)
{
    return true;
}

bool DialogBase::Move(bool bUp)
{
    // GetParent is null both for an element with no parent UID and for one whose parent the
    // resource cannot find; either is moved as a top-level element. A parent is given the
    // element's ID, the resource its UID.
    if (DialogBase* parent = GetParent())
        return parent->MoveChild(GetID(), bUp);
    return mpResource != nullptr && mpResource->MoveTopLevel(mUID, bUp);
}

// More than a getter: it makes a missing rule and sets kHasRule whenever it returns one, so
// calling it just to look marks the element as having a rule. Read mpRule for that. Null means no
// rule could be made, and the flag is then left as it was.
Rule* DialogBase::GetRule()
{
    if (mpRule == nullptr) {
        void* made = GetMetaClassDescription<Rule>()->New();
        if (made == nullptr)
            return nullptr;
        mpRule = static_cast<Rule*>(made);
        // An element's rule carries flag value 4 and tests and changes the game logic.
        mpRule->mFlags = Flags(0x4);
        mpRule->SetLogicProps(GetGameLogicProps());
    }
    mFlags.Set(kHasRule);
    return mpRule;
}

void DialogBase::UpdateRuleName()
{
    if (mpRule == nullptr)
        return;
    // An empty rule loses its name; any other gets resource name, colon and display name, so
    // "intro" and "Ask" give "intro:Ask".
    if (mpRule->IsEmpty()) {
        mpRule->mName = String();
        return;
    }
    String name = mpResource != nullptr ? mpResource->mResourceName : String();
    name += ":";
    name += GetDisplayName(true);
    mpRule->mName = name;
}

void DialogBase::CopyBaseFrom(const DialogBase& other)
{
    if (&other == this)
        return;
    // An element that already belongs to a resource stays with it, even when the source lives in
    // another.
    if (mpResource == nullptr)
        mpResource = other.mpResource;
    mDialogElemType = other.mDialogElemType;
    if (other.mpRule != nullptr && (other.mFlags.mFlags & kHasRule) != 0) {
        // The contents are assigned into this element's own rule, so the two elements never share
        // one pointer and each destructor deletes its own.
        Rule* rule = GetRule();
        if (rule != nullptr)
            *rule = *other.mpRule;
    }
    mhBackgroundChore = other.mhBackgroundChore;
    mDependentVisBranch = other.mDependentVisBranch;
}

DialogBase* DialogBase::GetParent() const
{
    if (mpResource == nullptr || mParentUID == 0u)
        return nullptr;
    return mpResource->FindElementByUID(mParentUID).Get();
}

Handle<DialogResource> DialogBase::GetResourceHandle() const
{
    Handle<DialogResource> handle;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    // Asked first because FindOrAddCachedObject could add an entry for a resource the cache does
    // not hold. In that case the handle stays empty.
    if (mpResource != nullptr && cache != nullptr && cache->IsCached(mpResource->mResourceName))
        handle = cache->FindOrAddCachedObject(mpResource->mResourceName, GetMetaClassDescription<DialogResource>());
    return handle;
}

Handle<Chore> DialogBase::GetBackgroundChore(bool bInherit) const
{
    // A handle that names a chore but yields no object counts as no chore, so the parent is still
    // asked.
    if (!mhBackgroundChore.IsEmpty() && mhBackgroundChore.GetObject() != nullptr)
        return mhBackgroundChore;
    if (bInherit) {
        // Passing false stops the search after one level: a grandparent's chore is not inherited.
        if (const DialogBase* parent = GetParent())
            return parent->GetBackgroundChore(false);
    }
    return Handle<Chore>();
}

// True without a dependent branch; otherwise true when the named branch has at least one available
// item that is not in fallback mode. An item's IsAvailable may lead back here, hence the set of
// active branches. If A's item depends on B and B's item on A, testing A enters "a", then "b",
// then finds "a" active and answers false, which ends the recursion.
bool DialogBase::IsDependentVisBranchVisible()
{
    if (mDependentVisBranch.Length() == 0)
        return true;
    // The element's own resource stands for the cache's entry of it: both are the same object
    // whenever the cache holds the resource, and an element outside the cache still has one.
    if (mpResource == nullptr)
        return false;
    const std::string key = LowerName(mDependentVisBranch);
    std::set<std::string>& active = ActiveVisBranches();
    // Only an outermost test re-arms the warning, so a cycle met several times within one test
    // prints a single line.
    if (sVisibilityDepth == 0)
        sCycleReported = false;
    if (active.count(key) != 0) {
        // Branches whose items depend on each other: nothing can make the cycle visible.
        if (!sCycleReported) {
            ConsoleLine(0, kChannel) << "DialogBase::IsDependentVisBranchVisible Warning: dependent branch \""
                                     << mDependentVisBranch.c_str() << "\" depends on itself";
            sCycleReported = true;
        }
        return false;
    }
    // The first branch whose name matches without regard to case settles the answer; a name that
    // matches none leaves the element hidden.
    for (const auto& [branchKey, branch] : mpResource->mResBranches) {
        if (branch == nullptr || !branch->mName.EqualsNoCase(mDependentVisBranch.View()))
            continue;
        active.insert(key);
        ++sVisibilityDepth;
        bool visible = false;
        for (int32_t itemKey : branch->mItems) {
            Ptr<DialogItem> item = mpResource->GetResItem(itemKey);
            if (item != nullptr && item->IsAvailable() && !item->mbFallbackModeOn) {
                visible = true;
                break;
            }
        }
        // Both steps are undone before returning, so a later item may ask for the same branch
        // without it looking like a cycle. A new exit from the loop above must still pass through
        // here.
        --sVisibilityDepth;
        active.erase(key);
        return visible;
    }
    return false;
}

// The element's own guides go in first and inherited ones only fill the gaps, so its own choice
// wins for an actor. An actor already in the output counts as a duplicate, so the caller should
// pass an empty map.
void DialogBase::UpdateActorStyleOverrides(const ActorStyleMap& inherited, ActorStyleMap& out)
{
    if (mpStyleGuides != nullptr) {
        for (int i = 0; i < mpStyleGuides->GetSize(); ++i) {
            const StyleGuideRef& ref = (*mpStyleGuides)[i];
            String actor = ref.mhStyleGuide.GetObjectName();
            // The actor key is the guide's name up to its last dot, in lower case: "Guard.style"
            // becomes "guard". A name without a dot is used whole.
            const uint32_t dot = actor.RFind('.');
            if (dot != String::npos)
                actor = actor.Substr(0, dot);
            actor.ToLower();
            if (out.find(actor) != out.end()) {
                ConsoleLine(0, kChannel) << "DialogBase::UpdateActorStyleOverrides"
                                         << " Warning: dialog element \"" << GetDisplayName(false).c_str()
                                         << "\" has > 1 style guide reference for actor \"" << actor.c_str() << "\"";
                // The first reference for an actor stays; later ones are only reported.
                continue;
            }
            out[actor] = ref;
        }
    }
    for (const auto& [actor, ref] : inherited) {
        if (out.find(actor) == out.end())
            out[actor] = ref;
    }
}

void DialogBase::MakeEffectiveStyleMap(const ActorStyleMap& inherited, ActorStyleMap& out)
{
    // Gives UpdateActorStyleOverrides the empty map its duplicate test needs. The two arguments
    // must be different maps, or this would wipe the inherited styles before they are read.
    out.clear();
    if (mpStyleGuides != nullptr)
        UpdateActorStyleOverrides(inherited, out);
    else
        out = inherited;
}

// Answers the id when the text was written, 0 when the database has no record of that id, and -1
// when the database cannot be used or the text is empty. An empty text leaves the record
// unchanged.
int32_t DialogBase::SetLangResText(int32_t id, const String& text, const String& who)
{
    LanguageDatabase* database = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (database == nullptr) {
        ConsoleLine(0, kChannel) << "Error in " << who.c_str() << ", cannot open game language database";
        return -1;
    }
    Ptr<LanguageResource> record = database->FindResource(id);
    if (record == nullptr)
        return 0;
    if (text.Length() == 0)
        return -1;
    record->SetText(text);
    return id;
}

String DialogBase::GetLangResText(int32_t id, const String& who)
{
    LanguageDatabase* database = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (database == nullptr) {
        ConsoleLine(0, kChannel) << "Error in " << who.c_str() << ", cannot open game language database";
        return String();
    }
    // A missing record gives an empty string without a console line; only an unusable database is
    // reported.
    Ptr<LanguageResource> record = database->FindResource(id);
    return record != nullptr ? record->GetText() : String();
}

namespace {

// Operation 20 of the base part is its members with this before and after them.
void BeforeBaseMembers(void* object, MetaStream& stream)
{
    auto& element = *static_cast<DialogBase*>(object);
    // Done ahead of the members because AfterBaseMembers goes by this flag: a rule with nothing in
    // it should not be written out.
    if ((element.mFlags.mFlags & DialogBase::kHasRule) != 0) {
        if (element.mpRule == nullptr || element.mpRule->IsEmpty())
            element.ClearRule();
    }
    // In a read the value comes from the stream, so only the other modes take it from the pointer.
    if (stream.GetMode() != MetaStream::eMode_Read)
        element.mbHasStyleGuides = element.mpStyleGuides != nullptr;
}

int AfterBaseMembers(void* object, MetaStream& stream, int membersResult)
{
    auto& element = *static_cast<DialogBase*>(object);
    if (membersResult == eMetaOp_Fail || stream.IsFailed())
        return eMetaOp_Fail;
    if ((element.mFlags.mFlags & DialogBase::kHasRule) != 0) {
        // When reading, this makes the object that the stored rule is read into; when writing, it
        // returns the rule already there.
        Rule* rule = element.GetRule();
        if (rule == nullptr) {
            ConsoleLine(0, kChannel) << "DialogBase: the element's rule cannot be read, no rule could be made";
            element.mFlags.Clear(DialogBase::kHasRule);
            // With nothing to read the rule into, its data stays unconsumed and whatever follows
            // would be read from the wrong place, so the whole stream is given up.
            stream.MarkUnusable("element rule not made");
            return eMetaOp_Fail;
        }
        if (Meta::PerformOperation(rule, GetMetaClassDescription<Rule>(), nullptr, eMetaOp_Serialize, &stream) ==
                eMetaOp_Fail ||
            stream.IsFailed())
            return eMetaOp_Fail;
    }
    if (element.mbHasStyleGuides) {
        if (stream.GetMode() == MetaStream::eMode_Read) {
            // A read replaces the old array rather than adding to it. In the other modes
            // BeforeBaseMembers set the flag from the pointer, so the array exists here.
            DeleteStyleGuides(element.mpStyleGuides);
            element.mpStyleGuides = new DCArray<StyleGuideRef>();
        }
        if (Meta::PerformOperation(element.mpStyleGuides, GetMetaClassDescription<DCArray<StyleGuideRef>>(), nullptr,
                                   eMetaOp_Serialize, &stream) == eMetaOp_Fail ||
            stream.IsFailed())
            return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

}  // namespace

int DialogBase::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                        void* userData)
{
    auto& stream = *static_cast<MetaStream*>(userData);
    BeforeBaseMembers(object, stream);
    return AfterBaseMembers(object, stream, Meta::MetaOperation_SerializeDefault(object, type, member, userData));
}

const MetaMemberReadHooks* DialogBase::GetMemberReadHooks()
{
    // Offers the full operation together with its two halves. Work around the members belongs in
    // the halves, so that both ways of using the table agree.
    static constexpr MetaMemberReadHooks sHooks{&DialogBase::MetaOperation_Serialize, &BeforeBaseMembers,
                                                &AfterBaseMembers};
    return &sHooks;
}

namespace DialogKeys {

bool RemoveAt(DArray<int32_t>& list, int32_t index)
{
    if (index < 0 || index >= list.GetSize())
        return false;
    // Later keys move down one place to keep their order: taking index 1 out of 7, 8, 9 leaves 7,
    // 9. Only the size shrinks; the storage is kept.
    for (int32_t i = index; i + 1 < list.GetSize(); ++i)
        list[i] = list[i + 1];
    --list.mSize;
    return true;
}

bool Remove(DArray<int32_t>& list, int32_t key)
{
    // An absent key gives index -1, which RemoveAt refuses, so the answer is false. Of duplicate
    // keys only the first is removed.
    return RemoveAt(list, IndexOf(list, key));
}

int32_t IndexOf(const DArray<int32_t>& list, int32_t key)
{
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        if (list[i] == key)
            return i;
    }
    return -1;
}

bool SwapWithNeighbour(DArray<int32_t>& list, int32_t index, bool bUp)
{
    if (index < 0 || index >= list.GetSize())
        return false;
    const int32_t other = bUp ? index - 1 : index + 1;
    // The ends do not wrap: moving index 0 up gives -1 and is refused, as is moving the last key
    // down.
    if (other < 0 || other >= list.GetSize())
        return false;
    const int32_t keep = list[index];
    list[index] = list[other];
    list[other] = keep;
    return true;
}

}  // namespace DialogKeys
