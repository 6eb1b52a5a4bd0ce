/*
 * Keeps one dialog exchange, an ordered mix of spoken lines and notes, and turns its lines into a
 * timed chore. mElems holds the order as id and type pairs, while the lines live in the resource
 * at mpResource and the notes in mNotes, so adding or removing an element touches both the list
 * and its store. Line indices count lines alone and are mapped to positions in mElems by
 * IndexOfLineElem. GenerateChoreContents gathers one record per usable line, then runs
 * PrepChoreAgents, LayoutLineResources and AutoActChoreAgents in that order on the same chore
 * before saving it.
 */
#include "dialog/scripted/DialogExchange.h"

#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogParentUIDs.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "chore/Rule.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Random.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguagePrefs.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kExchangeChannel = "Dialog System";

// The gap drawn between two lines that nothing else spaces.
constexpr float kMinLineGap = 0.25f;
constexpr float kMaxLineGap = 0.35f;
// A line that waits for pauses still starts this much after the one before it.
constexpr float kMinStartStep = 0.011f;
// Compared with a command's position as a fraction of the text. In a text of 200 characters,
// offset 0 gives 0 and counts as the start, while offset 1 gives 0.005 and does not.
constexpr float kLeadEpsilon = 0.000001f;

// Looks at what follows the last dot, ignoring case, so "a.b.LANGRES" matches and a name without a
// dot does not.
bool HasLangResExtension(const String& name)
{
    const uint32_t dot = name.RFind('.');
    return dot != String::npos && name.Substr(dot + 1).EqualsNoCase("langres");
}

}  // namespace

void DialogExchange::CopyFrom(const DialogExchange& other)
{
    // Copying onto itself must stop here, because ClearChildren would remove the very lines that
    // are about to be read.
    if (&other == this)
        return;
    ClearChildren();
    CopyBaseFrom(other);
    // Set again after the base copy, so that this object stays an exchange whatever the copy
    // brought. The cached id is likewise looked up for this object and not taken from the other.
    mDialogElemType = eExchange;
    mCachedID = GetID();
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mDispTextProxy = other.mDispTextProxy;
    mNotes = other.mNotes;
    mExitTrigger = other.mExitTrigger;
    mhChore = other.mhChore;
    for (const ExchangeElem& elem : other.mElems) {
        // Note entries can keep their ids because mNotes was copied whole above. Lines are
        // duplicated in the resource and get new keys, so the two exchanges do not share a line
        // even within one resource.
        if (elem.mType == eElemNote) {
            mElems.Add(elem);
            continue;
        }
        if (elem.mType != eElemLine || other.mpResource == nullptr || mpResource == nullptr)
            continue;
        Ptr<DialogLine> source = other.mpResource->GetResLine(elem.mID);
        if (source == nullptr)
            continue;
        Ptr<DialogLine> copy;
        const int32_t key = mpResource->AddResLineCopy(source.Get(), &copy);
        if (key == 0)
            continue;
        copy->mParentUID = mUID;
        mElems.Add(ExchangeElem{key, eElemLine});
    }
}

Handle<PropertySet> DialogExchange::GetDefaultProps()
{
    return Handle<PropertySet>(String("Default_Dialog_Exchange.prop"));
}

// The exchange's lines are removed from the resource along with their entries, so ids kept
// elsewhere stop being valid. Without a resource, just the entries and notes go.
void DialogExchange::ClearChildren()
{
    for (int32_t i = mElems.GetSize() - 1; i >= 0; --i) {
        if (mElems[i].mType == eElemLine && mpResource != nullptr)
            mpResource->RemoveResLine(mElems[i].mID);
    }
    mElems.Clear();
    mNotes.Clear();
}

// Appends to ids without clearing them and keeps duplicates. The exchange's own text comes first,
// then its lines in order; bSkipSelf is handed on to the lines unchanged.
void DialogExchange::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse)
{
    if (!bSkipSelf && mDispTextProxy.HasRecord())
        ids.Add(mDispTextProxy.GetLangID());
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < GetNumLines(); ++i) {
        if (Ptr<DialogLine> line = GetLine(i))
            line->CollectLangResIDs(ids, bSkipSelf, bRecurse);
    }
}

// Makes the same walk as CollectLangResIDs, but raises a count per id, on top of whatever counts
// already holds.
void DialogExchange::CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse)
{
    if (!bSkipSelf && mDispTextProxy.HasRecord())
        ++counts[mDispTextProxy.GetLangID()];
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < GetNumLines(); ++i) {
        if (Ptr<DialogLine> line = GetLine(i))
            line->CountLangResIDs(counts, bSkipSelf, bRecurse);
    }
}

// An exchange without display text is named by its first line. With no such line the result is an
// empty string.
String DialogExchange::GetDisplayName(bool bRefresh)
{
    String text = mDispTextProxy.GetText(bRefresh);
    if (text.Length() > 0)
        return text;
    Ptr<DialogLine> first = GetLine(0);
    return first != nullptr ? first->mLangResProxy.GetText(bRefresh) : String();
}

// The map is emptied first so that guides from an earlier call do not linger. For that reason
// inherited must not be this exchange's own map. GenerateChoreContents falls back on the result
// when its caller passes no guides.
void DialogExchange::ApplyActorStyleOverrides(const ActorStyleMap& inherited)
{
    mActorStyleGuides.clear();
    UpdateActorStyleOverrides(inherited, mActorStyleGuides);
}

// The rule is tested only when the flag is set and a rule exists; otherwise the exchange is
// available.
bool DialogExchange::IsAvailable()
{
    if ((mFlags.mFlags & kHasRule) == 0 || mpRule == nullptr)
        return true;
    return mpRule->TestConditions();
}

// Lines that the resource cannot find are passed over and do not count as invalid, so an exchange
// without lines needs just its own UID to be non-zero.
bool DialogExchange::HasValidUIDs()
{
    if (mUID == 0u)
        return false;
    for (int32_t i = 0; i < GetNumLines(); ++i) {
        Ptr<DialogLine> line = GetLine(i);
        if (line != nullptr && !line->HasValidUIDs())
            return false;
    }
    return true;
}

int32_t DialogExchange::GetID()
{
    return mpResource != nullptr ? mpResource->GetResExchangeID(this) : 0;
}

void DialogExchange::PropagateParentUIDs()
{
    // The lines in their order, as GetLine gives them.
    if (mpResource != nullptr)
        DialogParentUIDWalk(*mpResource).FromExchange(*this);
}

MetaClassDescription* DialogExchange::GetMetaDescription()
{
    return GetMetaClassDescription<DialogExchange>();
}

int32_t DialogExchange::GetNumLines() const
{
    int32_t count = 0;
    for (const ExchangeElem& elem : mElems)
        count += elem.mType == eElemLine ? 1 : 0;
    return count;
}

// The countdown runs for line entries alone, since && stops before it on a note. For line, note,
// line and lineIndex 1, the first line lowers it to 0, the note is skipped and the third entry
// matches, giving 2.
int32_t DialogExchange::IndexOfLineElem(int32_t lineIndex) const
{
    if (lineIndex < 0)
        return -1;
    for (int32_t i = 0; i < mElems.GetSize(); ++i) {
        if (mElems[i].mType == eElemLine && lineIndex-- == 0)
            return i;
    }
    return -1;
}

// Null comes back for an index out of range, for an exchange without a resource, and when the
// resource has no line for the key, so callers test the result.
Ptr<DialogLine> DialogExchange::GetLine(int32_t index) const
{
    const int32_t elem = IndexOfLineElem(index);
    if (elem < 0 || mpResource == nullptr)
        return Ptr<DialogLine>();
    return mpResource->GetResLine(mElems[elem].mID);
}

// The type is compared too, because note ids come from mNotes and line keys from the resource, and
// the same number may occur in both.
bool DialogExchange::HasLine(int32_t lineID) const
{
    for (const ExchangeElem& elem : mElems) {
        if (elem.mType == eElemLine && elem.mID == lineID)
            return true;
    }
    return false;
}

void DialogExchange::CollectElemIDs(int32_t type, DArray<int32_t>& out) const
{
    out.Clear();
    for (const ExchangeElem& elem : mElems) {
        if (elem.mType == type)
            out.Add(elem.mID);
    }
}

// The entry is added only once the resource has produced the line, so a failure returns 0 and
// leaves mElems as it was.
int32_t DialogExchange::AddNewLine(Ptr<DialogLine>& out)
{
    out = nullptr;
    if (mpResource == nullptr)
        return 0;
    const int32_t key = mpResource->NewResLine(out);
    if (key == 0 || out == nullptr)
        return 0;
    mElems.Add(ExchangeElem{key, eElemLine});
    out->mParentUID = mUID;
    return key;
}

void DialogExchange::AddLineCopy(const DialogLine* source)
{
    if (source == nullptr)
        return;
    Ptr<DialogLine> line;
    if (AddNewLine(line) != 0)
        line->CopyFrom(*source);
}

int32_t DialogExchange::AddNewNote(Ptr<Note>& out)
{
    const int32_t id = mNotes.AddNote(&out);
    if (out != nullptr && mpResource != nullptr)
        out->mWorkingText = mpResource->mResourceName;
    mElems.Add(ExchangeElem{id, eElemNote});
    return id;
}

// Takes an index among lines, not among elements. The key is saved before the shift overwrites its
// entry: with keys 7, 8, 9, removing index 1 leaves 7, 9, 9, and lowering the size to 2 drops the
// spare last entry.
void DialogExchange::RemoveLineAt(int32_t index)
{
    const int32_t elem = IndexOfLineElem(index);
    if (elem < 0)
        return;
    const int32_t key = mElems[elem].mID;
    for (int32_t i = elem; i + 1 < mElems.GetSize(); ++i)
        mElems[i] = mElems[i + 1];
    --mElems.mSize;
    if (mpResource != nullptr)
        mpResource->RemoveResLine(key);
}

// Notes that follow the last line keep their place in the list.
bool DialogExchange::RemoveLastLine()
{
    const int32_t count = GetNumLines();
    if (count == 0)
        return false;
    RemoveLineAt(count - 1);
    return true;
}

// Searches from the end, so lines after the last note stay. As in RemoveLineAt, the id is read
// before the entries move down over it.
bool DialogExchange::RemoveLastNote()
{
    for (int32_t i = mElems.GetSize() - 1; i >= 0; --i) {
        if (mElems[i].mType != eElemNote)
            continue;
        const int32_t id = mElems[i].mID;
        for (int32_t j = i; j + 1 < mElems.GetSize(); ++j)
            mElems[j] = mElems[j + 1];
        --mElems.mSize;
        mNotes.RemoveNote(id);
        return true;
    }
    return false;
}

int32_t DialogExchange::CacheID()
{
    mCachedID = GetID();
    return mCachedID;
}

// The lines are copied as new ones, so they get new keys here. Copying the lines and mNotes has to
// come before other.ClearChildren, which removes the originals from both stores.
void DialogExchange::TakeElemsFrom(DialogExchange& other)
{
    if (&other == this)
        return;
    ClearChildren();
    for (const ExchangeElem& elem : other.mElems) {
        if (elem.mType == eElemNote) {
            mElems.Add(elem);
        } else if (elem.mType == eElemLine && other.mpResource != nullptr) {
            if (Ptr<DialogLine> source = other.mpResource->GetResLine(elem.mID))
                AddLineCopy(source.Get());
        }
    }
    mNotes = other.mNotes;
    other.ClearChildren();
}

// Null covers both an empty handle and one whose object cannot be had. The pointer is borrowed
// from the handle, so callers must not delete it.
Chore* DialogExchange::GetUsableChore() const
{
    return mhChore.IsEmpty() ? nullptr : mhChore.GetObject();
}

// Replaces the contents of the exchange's chore with its lines. The records point at the lines'
// proxies and at entries of the guide maps, so no line or guide may be removed until the last step
// has run.
void DialogExchange::GenerateChoreContents(ActorStyleMap* styleGuides)
{
    Chore* chore = GetUsableChore();
    if (chore == nullptr) {
        ConsoleLine(0, kExchangeChannel) << "DialogExchange::GenerateChoreContents"
                                 << "Error, GenerateChore called with invalid chore handle";
        return;
    }
    chore->RemoveAll();
    ActorStyleMap& known = styleGuides != nullptr ? *styleGuides : mActorStyleGuides;
    // Guides opened during this run; std::map keeps the entries in place for the line records.
    ActorStyleMap opened;
    DCArray<LineInfo> lines;
    for (const ExchangeElem& elem : mElems) {
        if (elem.mType != eElemLine || mpResource == nullptr)
            continue;
        Ptr<DialogLine> line = mpResource->GetResLine(elem.mID);
        if (line == nullptr)
            continue;
        String actor = line->mLangResProxy.GetPrefix(false);
        actor.ToLower();
        if (ActorAgentMapper::GameIsActorName(actor))
            continue;
        // An actor without a mapping acts under its own name. After this the agent is empty only
        // when the line has no actor prefix either.
        String agent = ActorAgentMapper::GameActorToAgent(actor);
        if (agent.Length() == 0) {
            ConsoleLine(0, kExchangeChannel) << "Warning: no actor to agent map set up for agent \"" << agent.c_str() << "\"";
            agent = actor;
        }
        // A guide is looked for in the given map, then among those opened in this run, then as a
        // resource named after the lower-cased actor, so "guard" leads to "guard.style". Keys in
        // the given map must be lower case to be found.
        StyleGuideRef* ref = nullptr;
        if (auto found = known.find(actor); found != known.end()) {
            ref = &found->second;
        } else if (auto cached = opened.find(actor); cached != opened.end()) {
            ref = &cached->second;
        } else {
            Handle<StyleGuide> guide(actor + ".style");
            if (!guide.IsEmpty() && guide.GetObject() != nullptr) {
                StyleGuideRef& made = opened[actor];
                made.mhStyleGuide = guide;
                ref = &made;
            } else {
                ConsoleLine(0, kExchangeChannel) << "DialogExchange::GenerateChoreContents"
                                         << ": Error, Unable to locate style guide for actor " << actor.c_str() << ".";
            }
        }
        LineInfo info;
        info.mAgentName = agent;
        info.mpStyleGuideRef = ref;
        info.mpLangResProxy = &line->mLangResProxy;
        // The record is added before the guide is checked, so a line with a missing or unset guide
        // is still laid out and the messages below merely report it.
        lines.AppendElement(info);
        if (ref != nullptr) {
            if (ref->mhStyleGuide.IsEmpty() || ref->mhStyleGuide.GetObject() == nullptr) {
                ConsoleLine(0, kExchangeChannel) << "DialogExchange::GenerateChoreContents"
                                         << ": Error, Style guide handle is not set for actor " << actor.c_str()
                                         << ".  Cannot process line b/c agent is unknown.";
            } else if (agent.Length() == 0) {
                ConsoleLine(0, kExchangeChannel) << "DialogExchange::GenerateChoreContents"
                                         << ": Error, Style guide for actor " << actor.c_str()
                                         << " unknown due to lack of actor/agent map entry.  Cannot process line "
                                            "b/c agent is unknown.";
            }
        }
    }
    // With no usable line the chore stays as RemoveAll left it, and QuickSave is not called.
    if (lines.GetSize() == 0)
        return;
    // The order matters: old line resources must go before new ones are added, and
    // AutoActChoreAgents looks up agents that the layout step may just have made.
    PrepChoreAgents(lines);
    LayoutLineResources(lines);
    AutoActChoreAgents(lines);
    mhChore.QuickSave();
}

// Resets the actor binding of agents that the records name, ignoring case, and removes their
// language resources. Other agents, and resources of other kinds, are left alone.
void DialogExchange::PrepChoreAgents(DCArray<LineInfo>& lines)
{
    Chore* chore = GetUsableChore();
    if (chore == nullptr) {
        ConsoleLine(0, kExchangeChannel) << "DialogExchange::PrepChoreAgents"
                                 << " Error - PrepChoreAgents called with a bad chore handle";
        return;
    }
    for (int a = 0; a < chore->GetNumAgents(); ++a) {
        Ptr<ChoreAgent> agent = chore->GetAgent(a);
        if (agent == nullptr)
            continue;
        bool named = false;
        for (int i = 0; i < lines.GetSize() && !named; ++i)
            named = agent->mAgentName.EqualsNoCase(lines[i].mAgentName.View());
        if (!named)
            continue;
        agent->mAABinding.mActorName = Symbol(String());
        agent->mAABinding.mAgentName = Symbol(String());
        for (int j = 0; j < agent->mResources.GetSize();) {
            Ptr<ChoreResource> resource = chore->GetResource(agent->mResources[j]);
            if (resource != nullptr && HasLangResExtension(resource->mResName))
                chore->RemoveResource(agent->mResources[j]);  // drops the entry; look at j again
            else
                ++j;
        }
    }
}

// Places the lines one after another on the chore's timeline. Say line A lasts 2.0, and line B
// lasts 1.5 and has a pause of 1.0 inside its text. A starts at 0; with a drawn gap of 0.3, B
// starts at 2.3 and ends at 3.8; the next line starts at 4.8, since a pause takes the place of the
// drawn gap.
void DialogExchange::LayoutLineResources(DCArray<LineInfo>& lines)
{
    Chore* chore = GetUsableChore();
    if (chore == nullptr)
        return;
    const float defaultPause = LanguagePrefs::GetFloat("Acting-Command Pause Default Length", 1.0f);
    float t = 0.0f;
    float prevStart = 0.0f;
    float carry = 0.0f;
    bool carrying = false;
    for (int i = 0; i < lines.GetSize(); ++i) {
        LineInfo& info = lines[i];
        Ptr<LanguageResource> record = info.mpLangResProxy != nullptr ? info.mpLangResProxy->GetRecord() : nullptr;
        // A line without a record takes no time, and a pause carried from before it waits for the
        // next line that has one.
        if (record == nullptr)
            continue;
        // The pauses written in the line: at its very start they hold the line back, anywhere
        // else they hold back the next one.
        float lead = 0.0f, trail = 0.0f;
        bool hasLead = false, hasTrail = false;
        const String text = record->GetText();
        DCArray<String> commands;
        DCArray<TextRange> ranges;
        ExtractDelimitedStrings(text, commands, kCommandOpen, kCommandClose, &ranges);
        for (int c = 0; c < commands.GetSize(); ++c) {
            String command = commands[c];
            command.Trim();
            ActingCommandParse parse;
            if (!DialogLine::ParseActingCommand(command, record->GetPrefix(), parse) || parse.mKind != 2)
                continue;
            const float position = text.Length() > 0 ? float(ranges[c].min) / float(text.Length()) : 0.0f;
            const float pause = parse.mbHasPauseTime ? parse.mPauseTime : defaultPause;
            if (std::fabs(position) <= kLeadEpsilon) {
                lead += pause;
                hasLead = true;
            } else {
                trail += pause;
                hasTrail = true;
            }
        }
        bool waits = false;
        if (hasLead) {
            // A pause left by the previous line and one at the start of this line add up: 1.0 and
            // 0.5 hold it back by 1.5.
            carry += lead;
            waits = true;
        } else if (carrying) {
            waits = true;
        } else if (i > 0) {
            // A draw of 0 gives a gap of 0.25 and a draw of kMaxDraw gives 0.35. The conversion to
            // float comes before the division, which in integers would lose the fraction.
            t += kMinLineGap + (kMaxLineGap - kMinLineGap) * float(Random::Draw()) / float(Random::kMaxDraw);
        }
        if (waits) {
            t += carry;
            if (i > 0)
                prevStart += kMinStartStep;
            // Matters when pause and previous line take almost no time. If that line started at
            // 5.0 with length 0 and the pause is 0, this one starts at 5.011 and not at the same
            // moment.
            t = std::max(t, prevStart);
        }
        const float start = t;
        prevStart = t;
        // The carried pause has been spent by now. A pause inside the text replaces it for the
        // next line, and one in the last line has no effect.
        carry = 0.0f;
        carrying = false;
        if (hasTrail) {
            carry = trail;
            carrying = true;
        }

        // Lines of the same agent share one chore agent. A new agent is read back as the last one.
        int agentIndex = chore->FindAgent(info.mAgentName);
        if (agentIndex < 0) {
            ChoreAgent* made = chore->AddAgent();
            made->mAgentName = info.mAgentName;
            agentIndex = chore->GetNumAgents() - 1;
        }
        Ptr<ChoreAgent> agent = chore->GetAgent(agentIndex);
        ChoreResource* resource = chore->AddResource();
        resource->mResName = LanguageResource::NameForId(record->GetId());
        resource->mResLength = record->GetLength();
        // Without an object cache the resource keeps its name and length, but its handle is not
        // set here.
        if (ObjCacheMgr::Get() != nullptr)
            resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<LanguageResource>());
        ChoreResource::Block block;
        block.mStartTime = start;
        block.mEndTime = start + resource->mResLength;
        resource->mBlocks.AppendElement(block);
        // The index is that of the resource added above, so nothing may add another to the chore
        // in between.
        agent->AddResource(chore->GetNumResources() - 1);
        t += resource->mResLength;
    }
}

// Binds an agent to the actor of its first line here. If lines of two actors share an agent that
// is not yet bound, the first one wins and a line of the second just logs a warning.
void DialogExchange::AutoActChoreAgents(DCArray<LineInfo>& lines)
{
    Chore* chore = GetUsableChore();
    if (chore == nullptr) {
        ConsoleLine(0, kExchangeChannel) << "DialogExchange::AutoActChoreAgents"
                                 << ": Error, called with invalid chore handle";
        return;
    }
    for (int i = 0; i < lines.GetSize(); ++i) {
        const LineInfo& info = lines[i];
        const int index = chore->FindAgent(info.mAgentName);
        // An agent can be missing when its lines had no record and so were never laid out.
        Ptr<ChoreAgent> agent = index >= 0 ? chore->GetAgent(index) : nullptr;
        if (agent == nullptr || info.mpLangResProxy == nullptr)
            continue;
        const String actor = info.mpLangResProxy->GetPrefix(false);
        if (ActorAgentMapper::GameIsActorName(actor))
            continue;
        ActorAgentBinding& binding = agent->mAABinding;
        // A CRC of 0 is taken to mean that no actor is bound yet.
        if (binding.mActorName.GetCRC() == 0) {
            binding.mActorName = Symbol(actor);
            binding.mAgentName = Symbol(chore->mName);
        } else if (!(binding.mActorName == Symbol(actor))) {
            // A Symbol keeps no text, so the bound actor prints empty.
            const String resourceName = mhChore.GetObjectName();
            ConsoleLine(0, nullptr) << "Warning - In Chore \"" << resourceName.c_str() << "\", Chore agent \""
                                    << info.mAgentName.c_str() << "\" is associated with more than one actor: \"\" and \""
                                    << actor.c_str() << "\".  Chore will use \"\".";
        }
    }
}

// The default collection covers the exchange itself. Its lines are known there only by id, so they
// are resolved and visited here, each through its own description. One failure makes the whole
// result a failure, but the remaining lines are still visited.
int DialogExchange::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                               void* userData)
{
    auto& exchange = *static_cast<DialogExchange*>(object);
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    if (!DialogMeta::CollectDescends(userData))
        return result;
    for (int32_t i = 0; i < exchange.GetNumLines(); ++i) {
        Ptr<DialogLine> line = exchange.GetLine(i);
        if (line != nullptr &&
            Meta::PerformOperation(line.Get(), line->GetMetaDescription(), nullptr, eMetaOp_CollectTyped, userData) ==
                eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}
