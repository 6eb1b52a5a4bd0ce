/*
 * Holds the palette classes of a style guide, which it owns and identifies by an ID, and reads,
 * writes, copies and repairs them. AddPaletteClass is the common way in: it draws an ID from the
 * guide and makes the guide's overridable properties a parent of the class's own. Reading empties
 * the guide, takes in its plain members, then either reads a counted list of classes or converts
 * an older array held by value. Repair comes last, because it needs the whole list to settle the
 * IDs and the default class.
 */
#include "chore/StyleGuide.h"

#include "animation/AnimOrChore.h"
#include "chore/ActingPrefs.h"
#include "chore/ActingStreamCounts.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/PropertySet.h"

#include <algorithm>

// Names are compared without regard to case, so a class with this name in any mix of letters is
// taken for the user class.
const char* const StyleGuide::kUserPaletteClassName = "__uSeR_pAl_cLaSS___";

StyleGuide::StyleGuide()
{
    // The keys are created first, so a guide made without preferences still has them; the values
    // below are then not set.
    CreateOverridableKeys();
    if (!ActingPrefs::Available())
        return;
    // These starting values stay in force for each preference that does not overwrite its
    // variable.
    float fadeTime = 0.25f;
    float preDelay = 0.0f;
    float postDelay = 0.0f;
    int priority = 30;
    TRange<float> scaleRange(1.0f, 1.0f);
    TRange<float> contributionRange(1.0f, 1.0f);
    ActingPrefs::GetFloat("Auto-acted Animation Fade Time Default", fadeTime);
    ActingPrefs::GetFloat("Auto-acted Animation Pre-delay Default", preDelay);
    ActingPrefs::GetFloat("Auto-acted Animation Post-delay Default", postDelay);
    ActingPrefs::GetInt("Auto-acted Animation Priority Default", priority);
    ActingPrefs::GetRange("Auto-acted Animation Scale Range Default", scaleRange);
    ActingPrefs::GetRange("Auto-acted Contribution Scale Range Default", contributionRange);
    PropertySet& props = GetOverridableProps();
    props.SetKeyValue(kFadeTimeKey, fadeTime);
    props.SetKeyValue(kPreDelayKey, preDelay);
    props.SetKeyValue(kPostDelayKey, postDelay);
    props.SetKeyValue(kPriorityKey, priority);
    props.SetKeyValue(kScaleRangeKey, scaleRange);
    props.SetKeyValue(kContributionRangeKey, contributionRange);
}

StyleGuide::~StyleGuide()
{
    DeleteAllPaletteClasses();
    mPaletteClasses.ClearElements();
}

MetaClassDescription* StyleGuide::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<StyleGuide>();
}

void StyleGuide::DeleteAllPaletteClasses()
{
    for (Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        // Deleted by hand, since the guide owns the classes behind these pointers. Pointers handed
        // out by the Find methods are dead afterwards.
        delete paletteClass.Get();
        paletteClass = nullptr;
    }
    mPaletteClassPtrs.ClearElements();
}

ActingPaletteClass* StyleGuide::AddPaletteClass(bool makeDefaultIfFirst)
{
    auto* paletteClass = new ActingPaletteClass();
    const int before = mPaletteClassPtrs.GetSize();
    mPaletteClassPtrs.AppendElement(paletteClass);
    // An unchanged size is the sign that the append failed; the class then has no owner and is
    // deleted here.
    if (mPaletteClassPtrs.GetSize() == before) {
        delete paletteClass;
        return nullptr;
    }
    // The ID has to be drawn before the default is set below, which records it.
    paletteClass->TakeUniqueID(*this);
    paletteClass->AddOverridableParent(GetOverridablePropsHandle());
    if (makeDefaultIfFirst && mPaletteClassPtrs.GetSize() == 1)
        mDefPaletteClassID = paletteClass->miUniqueID;
    return paletteClass;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByUID(int32_t uniqueID) const
{
    // Entries are used without a null check here and elsewhere, so the list must not be left
    // holding null pointers.
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->miUniqueID == uniqueID)
            return paletteClass.Get();
    }
    return nullptr;
}

ActingPaletteClass* StyleGuide::FindPaletteClassByName(const String& name) const
{
    // Main names are tried on all classes before any alternate name. If the first class has the
    // alternate "happy" and the second is named "Happy", the second is found.
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->mName.EqualsNoCase(name.View()))
            return paletteClass.Get();
    }
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        for (const String& alternate : paletteClass->mAlternateNames) {
            if (alternate.EqualsNoCase(name.View()))
                return paletteClass.Get();
        }
    }
    return nullptr;
}

ActingPaletteClass* StyleGuide::GetDefaultPaletteClass() const
{
    // Null when the stored ID matches no class, as in an empty guide.
    return FindPaletteClassByUID(mDefPaletteClassID);
}

bool StyleGuide::SetDefaultPaletteClass(int32_t uniqueID)
{
    // An unknown ID is refused and the old default stays.
    if (FindPaletteClassByUID(uniqueID) == nullptr)
        return false;
    mDefPaletteClassID = uniqueID;
    return true;
}

void StyleGuide::RemovePaletteClass(int32_t uniqueID)
{
    // The index moves on only past classes that stay, because a removal puts the next class into
    // the same slot. The loop does not stop at the first match, so every class with this ID goes.
    for (int i = 0; i < mPaletteClassPtrs.GetSize();) {
        ActingPaletteClass* paletteClass = mPaletteClassPtrs[i].Get();
        if (paletteClass->miUniqueID != uniqueID) {
            ++i;
            continue;
        }
        const bool wasDefault = uniqueID == mDefPaletteClassID;
        // Copied before the delete, as the warning below still needs the name.
        const String name = paletteClass->mName;
        delete paletteClass;
        mPaletteClassPtrs[i] = nullptr;
        mPaletteClassPtrs.RemoveElement(i);
        if (!wasDefault)
            continue;
        ConsoleLine line(0, nullptr);
        line << "Warning, removing default palette class \"" << name << "\" in style guide.";
        if (!mPaletteClassPtrs.IsEmpty()) {
            ActingPaletteClass* first = mPaletteClassPtrs[0].Get();
            // With IDs 5 and 7 and default 5, removing 5 makes 7 the default. If both had ID 5,
            // the second would become the default for a moment, then be removed too, leaving the
            // invalid ID.
            mDefPaletteClassID = first->miUniqueID;
            line << "  Setting new default palette class to \"" << first->mName << "\"\n";
        } else {
            mDefPaletteClassID = UID::kInvalidUniqueID;
            line << "  No palette classes remain, no default specified for this style guide\n";
        }
    }
}

ActingPaletteClass* StyleGuide::GetUserPaletteClass()
{
    const String name(kUserPaletteClassName);
    if (ActingPaletteClass* existing = FindPaletteClassByName(name))
        return existing;
    // False keeps the user class from becoming the default, even when it is the first in the
    // guide.
    ActingPaletteClass* created = AddPaletteClass(false);
    if (created != nullptr)
        created->mName = name;
    return created;
}

void StyleGuide::CopyTo(StyleGuide& target)
{
    // Copying a guide onto itself would delete its classes before they could be copied.
    if (&target == this)
        return;
    CopyOverridableProps(target, Handle<PropertySet>());
    target.DeleteAllPaletteClasses();
    const Handle<PropertySet> targetProps = target.GetOverridablePropsHandle();
    for (const Ptr<ActingPaletteClass>& source : mPaletteClassPtrs) {
        ActingPaletteClass* copy = target.AddPaletteClass(false);
        if (copy == nullptr)
            continue;
        source->CopyTo(*copy, target, targetProps);
        // Replaces the ID drawn from the target, so that the default ID copied below names the
        // matching class.
        copy->miUniqueID = source->miUniqueID;
    }
    // Set after the loop, because each added class has drawn from the target's own generator. A
    // source with IDs 3 and 7 and next ID 8 gives a target with exactly these.
    target.miNextUniqueID = miNextUniqueID;
    target.mDefPaletteClassID = mDefPaletteClassID;
    target.mbGeneratesLookAts = mbGeneratesLookAts;
}

// ---- Stored form ----

bool StyleGuide::WriteClasses(MetaStream& stream)
{
    MetaClassDescription* classType = ::GetMetaClassDescription<ActingPaletteClass>();
    // The count goes first because ReadClasses takes it to know how many classes follow; the two
    // methods must keep the same order.
    if (!ActingStreamCounts::Write(stream, mPaletteClassPtrs.GetSize()))
        return false;
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (Meta::PerformOperation(paletteClass.Get(), classType, nullptr, eMetaOp_Serialize, &stream) ==
            eMetaOp_Fail)
            return false;
    }
    return true;
}

bool StyleGuide::ReadClasses(MetaStream& stream)
{
    int32_t count = 0;
    if (!ActingStreamCounts::Read(stream, count))
        return false;
    MetaClassDescription* classType = ::GetMetaClassDescription<ActingPaletteClass>();
    // The classes made to read into draw IDs that the stored ones replace; the generator goes
    // back to the number the stream holds.
    const int32_t storedNext = GetNextUniqueID(true);
    bool ok = true;
    // Stops at the first failure. The half-read class is already in the list, and the caller
    // clears the list.
    for (int32_t i = 0; i < count && ok; ++i) {
        ActingPaletteClass* paletteClass = AddPaletteClass(false);
        ok = paletteClass != nullptr &&
             Meta::PerformOperation(paletteClass, classType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
             !stream.IsFailed();
    }
    // If the stream gave 8 as the next ID, it is 8 again here, however many IDs the new classes
    // drew.
    miNextUniqueID = storedNext;
    return ok;
}

void StyleGuide::UpgradeLegacyClasses()
{
    const Handle<PropertySet> props = GetOverridablePropsHandle();
    for (ActingPaletteClass& stored : mPaletteClasses) {
        ActingPaletteClass* paletteClass = AddPaletteClass(false);
        if (paletteClass == nullptr)
            continue;
        stored.CopyTo(*paletteClass, *this, props);
        // Keeps the stored ID, so a default that refers to it still holds; an ID below 1 is
        // replaced later by Repair.
        paletteClass->miUniqueID = stored.miUniqueID;
    }
    // The classes now live in the pointer list. Emptying the old array keeps them from being
    // stored twice.
    mPaletteClasses.ClearElements();
}

bool StyleGuide::Repair(const String& streamName)
{
    bool updated = false;
    // A stored next ID below 1 would hand the repair below IDs that are invalid again.
    if (miNextUniqueID < 1) {
        int32_t highest = 0;
        for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
            highest = std::max(highest, paletteClass->miUniqueID);
        // With class IDs 4 and 9 and a stored next ID of 0, the next ID becomes 10. If the highest
        // ID leaves no room below the limit, counting starts at 1 again.
        miNextUniqueID = highest < UID::kUniqueIDLimit - 1 ? highest + 1 : 1;
    }
    // Must come after the generator is corrected and before the default is worked out, which
    // copies these IDs.
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs) {
        if (paletteClass->miUniqueID < 1) {
            ConsoleLine(0, nullptr) << "Warning: While serializing ActingPaletteClass \"" << paletteClass->mName
                                    << "\", unique ID not found.  Updating...\n";
            paletteClass->TakeUniqueID(*this);
        }
    }
    // An index other than -1 is the older way of naming the default and overrides the stored ID.
    // With three classes, index 2 selects the third, while index 5 falls back to the first with a
    // warning.
    if (mDefPaletteClassIndex != -1) {
        if (mDefPaletteClassIndex >= 0 && mDefPaletteClassIndex < mPaletteClassPtrs.GetSize()) {
            mDefPaletteClassID = mPaletteClassPtrs[mDefPaletteClassIndex]->miUniqueID;
        } else if (!mPaletteClassPtrs.IsEmpty()) {
            ActingPaletteClass* first = mPaletteClassPtrs[0].Get();
            mDefPaletteClassID = first->miUniqueID;
            ConsoleLine(0, nullptr) << "Warning, invalid default palette class specified for StyleGuide \""
                                    << streamName << "\".  Setting default to be ActingPaletteClass \""
                                    << first->mName << "\"\n";
        }
        // Cleared so that the conversion happens once. Only this step counts as an update in the
        // result; new IDs and a replaced default do not.
        mDefPaletteClassIndex = -1;
        updated = true;
    }
    // Catches a default ID that matches no class, so a guide with classes leaves here with a
    // usable default.
    if (!mPaletteClassPtrs.IsEmpty() && GetDefaultPaletteClass() == nullptr) {
        ActingPaletteClass* first = mPaletteClassPtrs[0].Get();
        mDefPaletteClassID = first->miUniqueID;
        ConsoleLine(0, nullptr) << "Warning, no default palette class specified for StyleGuide \"" << streamName
                                << "\".  Setting default to be ActingPaletteClass \"" << first->mName << "\"\n";
    }
    const Handle<PropertySet> props = GetOverridablePropsHandle();
    // Done for the whole list once the contents of the classes are in; AddPaletteClass had linked
    // them before they were read.
    for (const Ptr<ActingPaletteClass>& paletteClass : mPaletteClassPtrs)
        paletteClass->AddOverridableParent(props);
    return updated;
}

int StyleGuide::MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                        void* userData)
{
    auto* self = static_cast<StyleGuide*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (self == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    if (reading) {
        // What the stream holds replaces the guide's classes.
        self->DeleteAllPaletteClasses();
        self->mPaletteClasses.ClearElements();
    } else {
        // Set before the members are written, so the stored flags tell a reader that a counted
        // list follows.
        self->mFlags.Set(kFlagCountedClasses);
    }
    bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail &&
              !stream->IsFailed();
    bool converted = false;
    // When reading, the flags have just come from the stream. Without this one, the classes are in
    // the by-value array and no counted list follows.
    if (ok && !self->mFlags.Test(kFlagCountedClasses)) {
        self->UpgradeLegacyClasses();
        converted = true;
    }
    // Only after the test above, which would otherwise not recognise an older guide.
    self->mFlags.Set(kFlagCountedClasses);
    // A converted guide skips this, because reading a count would run past its data.
    if (ok && !converted)
        ok = reading ? self->ReadClasses(*stream) : self->WriteClasses(*stream);
    if (!ok) {
        if (reading) {
            // A guide is read whole or not at all: no half-upgraded guide is left behind.
            ConsoleLine(0, nullptr) << "StyleGuide \"" << stream->GetFileName()
                                    << "\" is damaged and cannot be read.\n";
            self->DeleteAllPaletteClasses();
            self->mPaletteClasses.ClearElements();
            // The classes these two referred to are gone, so both go back to meaning none. A
            // failed write, by contrast, leaves the guide's classes in place.
            self->mDefPaletteClassID = UID::kInvalidUniqueID;
            self->mDefPaletteClassIndex = -1;
        }
        return eMetaOp_Fail;
    }
    // Repair stands first so that it also runs for a converted guide; the other order would skip
    // it.
    const bool updated = self->Repair(stream->GetFileName()) || converted;
    if (updated)
        ConsoleLine(0, nullptr) << "Updated StyleGuide: \"" << stream->GetFileName() << "\" to most recent version.\n";
    return eMetaOp_Succeed;
}

int StyleGuide::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                     void*)
{
    auto* self = static_cast<StyleGuide*>(object);
    if (self == nullptr)
        return eMetaOp_Fail;
    bool all = true;
    MetaClassDescription* classType = ::GetMetaClassDescription<ActingPaletteClass>();
    for (const Ptr<ActingPaletteClass>& paletteClass : self->mPaletteClassPtrs) {
        // A failure is remembered but does not stop the loop, so the remaining classes still get
        // their resources loaded.
        if (LoadObjectDependentResources(paletteClass.Get(), classType) == eMetaOp_Fail)
            all = false;
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StyleGuide::MetaOperation_CollectResourceNames(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData)
{
    auto* self = static_cast<StyleGuide*>(object);
    auto* names = static_cast<Set<String>*>(userData);
    if (self == nullptr || names == nullptr)
        return eMetaOp_Fail;
    for (const Ptr<ActingPaletteClass>& paletteClass : self->mPaletteClassPtrs) {
        for (const Ptr<ActingPaletteGroup>& group : paletteClass->mPaletteGroupPtrs) {
            names->insert(group->mIdle.GetName());
            names->insert(group->mTransitionIn.GetName());
            names->insert(group->mTransitionOut.GetName());
        }
        for (const Ptr<ActingPalette>& palette : paletteClass->mPalettePtrs) {
            for (const Ptr<ActingResource>& resource : palette->mResourcePtrs)
                names->insert(resource->mResource.GetName());
        }
    }
    // Unset idles, transitions and resources add an empty name, which the set holds at most once,
    // so one erase at the end removes it.
    names->erase(String());
    return eMetaOp_Succeed;
}
