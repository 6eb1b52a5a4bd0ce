#include "language/Subtitle.h"

#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FunctionBase.h"
#include "foundation/Method1.h"
#include "language/scripted/DialogInstanceID.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageRes.h"
#include "language/scripted/LanguageResource.h"
#include "language/LanguageJoints.h"
#include "render/text/RenderObject_Text.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "language/LineText.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "scene/Agent.h"
#include "sound/Sound.h"

namespace {

using CompletionHook = Method1<Subtitle, PlaybackController, Ptr<Subtitle>>;

// The four callback lists. Emptied at script shutdown; exit-time destruction empties them again
// (the function-object pool is never destroyed, so the order of exit-time code does not matter).
struct CallbackLists {
    Subtitle::CallbackList mCreate;
    Subtitle::CallbackList mDestroy;
    Subtitle::CallbackList mBeginSequence;
    Subtitle::CallbackList mEndSequence;
    ~CallbackLists() { Subtitle::ClearCallbacks(); }
};
CallbackLists sCallbacks;

constinit Subtitle::List sLive;
constinit int32_t sNextID = 1;
Set<String>& OpenSequences()
{
    static Set<String> sOpen;
    return sOpen;
}

int32_t Successor(int32_t id) { return id >= Subtitle::kMaxID ? 1 : id + 1; }

// A callback may reach code that deletes the subtitle whose work called it (a script that
// removes the scene purges its controllers). The work in progress stacks one guard per call and
// stops once its subtitle is gone.
struct CallGuard {
    explicit CallGuard(const Subtitle* subtitle) : mpSubtitle(subtitle), mpOuter(sTop) { sTop = this; }
    ~CallGuard() { sTop = mpOuter; }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    static void OnDestroyed(const Subtitle* subtitle)
    {
        for (CallGuard* guard = sTop; guard != nullptr; guard = guard->mpOuter)
            if (guard->mpSubtitle == subtitle)
                guard->mbDestroyed = true;
    }

    const Subtitle* mpSubtitle;
    bool mbDestroyed = false;
    CallGuard* mpOuter;
    static inline CallGuard* sTop = nullptr;
};

void CallList(const Subtitle::CallbackList& list, int32_t id)
{
    int32_t argument = id;
    FunctionBase::CallList(list, &argument, GetMetaClassDescription<int32_t>());
}

PlaybackController* TopOf(PlaybackController* controller)
{
    while (controller->mpParent)
        controller = controller->mpParent.Get();
    return controller;
}

MetaTypeRegistration sSubtitleType(MetaTypeGroup::Further, [] { GetMetaClassDescription<Subtitle>(); });

}  // namespace

// ---- Life ----

Subtitle::Subtitle()
{
    mID = NewID();
    sLive.PushBack(this);
}

Subtitle::Subtitle(const Subtitle& other)
    : Periodic(other), ListNode<Subtitle, 0>(), mhLanguageResource(other.mhLanguageResource),
      mhLanguageRes(other.mhLanguageRes)
{
    mID = NewID();
    sLive.PushBack(this);
}

Subtitle::~Subtitle()
{
    StopDisplay();
    CallGuard::OnDestroyed(this);
    sLive.Remove(this);
}

int32_t Subtitle::NewID()
{
    int32_t candidate = sNextID;
    if (candidate < 1)
        candidate = 1;
    // The live list never holds every id, so this ends.
    while (FindByID(candidate) != nullptr) {
        candidate = Successor(candidate);
        sNextID = candidate;
    }
    sNextID = Successor(candidate);
    return candidate;
}

void Subtitle::SetNextID(int32_t id) { sNextID = id; }

const Subtitle::List& Subtitle::GetList() { return sLive; }

const Set<String>& Subtitle::GetOpenSequences() { return OpenSequences(); }

Subtitle* Subtitle::CreateForLine(PlaybackController* controller, const String& recordName, uint32_t flags,
                                  const String& sequenceName)
{
    if (controller == nullptr)
        return nullptr;
    auto* subtitle = static_cast<Subtitle*>(GetMetaClassDescription<Subtitle>()->New());
    if (subtitle == nullptr)
        return nullptr;
    subtitle->mFlags = flags;
    subtitle->mSequenceName = sequenceName;
    if (recordName.Extension().EqualsNoCase("lang"))
        subtitle->Display(controller, HandleLock<LanguageRes>(recordName));
    else
        subtitle->Display(controller, HandleLock<LanguageResource>(recordName));
    controller->AddObjData(subtitle, Sound::AnonymousName(subtitle));
    return subtitle;
}

// ---- Display ----

void Subtitle::Display(Ptr<PlaybackController> controller, const HandleLock<LanguageResource>& record)
{
    DisplayCommon(controller);
    mhLanguageResource = record;
    mhLanguageRes.Reset();
}

void Subtitle::Display(Ptr<PlaybackController> controller, const HandleLock<LanguageRes>& record)
{
    DisplayCommon(controller);
    mhLanguageRes = record;
    mhLanguageResource.Reset();
}

void Subtitle::DisplayCommon(Ptr<PlaybackController> controller)
{
    if (mpController) {
        CallGuard guard(this);
        StopDisplay();
        if (guard.mbDestroyed)
            return;
    }
    mpController = controller;
    mDlgInstanceID = -1;
    mbLanguageKept = false;
    mbAdvancedToEnd = false;
    mbEnded = false;
    mSkipsAfter = 0;
    if (!controller)
        return;
    if (FunctionBase* hook = new CompletionHook(this, &Subtitle::OnControllerComplete))
        controller->mCompletedCallbacks.PushBack(hook);
    static const Symbol sDialogInstance("dialog_instance");
    MetaClassDescription* idType = GetMetaClassDescription<DialogInstanceID>();
    for (const ObjOwner::ObjData* entry = controller->GetObjDataList().GetHead(); entry != nullptr;
         entry = ObjOwner::ObjDataList::Next(entry)) {
        if (entry->mName == sDialogInstance && entry->mpClassDescription == idType) {
            if (entry->mpObject != nullptr)
                mDlgInstanceID = static_cast<const DialogInstanceID*>(entry->mpObject)->mID;
            break;
        }
    }
}

void Subtitle::OnControllerComplete(const PlaybackController&)
{
    if (mLastContribution > 0.0f) {
        NoteLineEnded();
        mbEnded = !mbAdvancedToEnd && !mbAdvanceToEnd;
    }
    StopDisplay();
}

void Subtitle::KeepLanguage()
{
    if (mbLanguageKept || !mpController)
        return;
    LanguageRes* record = mhLanguageRes.GetObject();
    if (record == nullptr)
        return;
    Ptr<LanguageDB> database;
    LanguageRes* found = LanguageDB::FindRecord(record->mID, database);
    LocalizeInfo* info = database && found != nullptr ? database->GetLocalizeInfo(*found) : nullptr;
    if (info == nullptr)
        return;
    mKeptLocalizeInfo = info->GetWord();
    mbLanguageKept = true;
}

void Subtitle::StopDisplay()
{
    // Skips asked past this line that no line of its own took: the line that begins next in this
    // frame takes them, whoever says it.
    if (mSkipsAfter > 0) {
        OweSkips(mSkipsAfter);
        mSkipsAfter = 0;
    }
    CallGuard guard(this);
    BindDisplayAgent(nullptr);
    if (PlaybackController* controller = mpController.Get()) {
        const CompletionHook probe(this, &Subtitle::OnControllerComplete);
        FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
        mpController = nullptr;
    }
    if (mLastContribution > 0.0f) {
        mLastContribution = 0.0f;
        if (HasDisplayText()) {
            CallDestroyCallbacks(mID);
            if (guard.mbDestroyed)
                return;
        }
    }
    if ((mFlags & eEndsSequence) && OpenSequences().count(mSequenceName) != 0)
        EndSequence(mID);
}

void Subtitle::BindDisplayAgent(Agent* agent)
{
    Agent* bound = mpDisplayAgent.Get();
    if (agent == bound)
        return;
    if (bound != nullptr)
        RenderObject_Text::SetAgentTextController(*bound, nullptr);
    mpDisplayAgent = agent;
    if (agent == nullptr || !mpController)
        return;
    PlaybackController* top = TopOf(mpController.Get());
    if (!top->GetScene())
        top->SetScene(agent->mpScene);
    RenderObject_Text::SetAgentTextController(*agent, mpController.Get());
}

// ---- The frame ----

namespace {

// The line's voice has been heard to its end: a chore's block may run on past it, and after a
// stall inside the line the device has played it out before the clock counted as much.
bool VoiceHeardOut(const PlaybackController& controller)
{
    return !Sound::ForEachUnder(
        controller, [](const Sound& sound) { return !sound.IsHeardOut(); });
}

} // namespace

void Subtitle::PeriodicCall()
{
    // First, so that a skipped line's text goes in the call that stops its voice. A chore's line
    // is skipped by its chore's update, which brings the next line in with it.
    if (mbAdvanceToEnd && !mbInChore)
        AdvanceToEndNow();
    if (PlaybackController* controller = mpController.Get()) {
        float a = controller->mEffectiveContribution;
        if (mbAdvancedToEnd && TopOf(controller)->mTime < mAdvancedTo - 0.001f)
            mbAdvancedToEnd = false;  // its chore went back before the skip: the line plays again
        if (a > 0.0f && mbAdvancedToEnd)
            a = 0.0f;
        if (a > 0.0f && controller->HasAny(PlaybackController::eVoice) && VoiceHeardOut(*controller))
            a = 0.0f;  // the subtitle ends with its line's voice
        const float p = mLastContribution;
        // Stored first: a callback that ends the display must find the line active.
        mLastContribution = a;
        // Comparisons with a NaN are false both ways, so a NaN fires neither edge.
        if (p <= 0.0f && a > 0.0f) {
            mbEnded = false;
            KeepLanguage();
            CallGuard guard(this);
            if (controller->mpParent) {
                // The line this one follows in its chore goes first: a script that shows one text
                // at a time would otherwise take the old line's end for the new one's.
                EndLinesGivingWay(*TopOf(controller));
                if (guard.mbDestroyed || mpController.Get() != controller)
                    return;
            }
            if (mFlags & eBeginsSequence) {
                BeginSequence(mID);
                if (guard.mbDestroyed)
                    return;
            }
            if (HasDisplayText()) {
                CallCreateCallbacks(mID);
                if (guard.mbDestroyed)
                    return;
            }
        } else if (p > 0.0f && a <= 0.0f) {
            mbEnded = !mbAdvancedToEnd && !mbAdvanceToEnd;
            NoteLineEnded();
            CallGuard guard(this);
            if (HasDisplayText()) {
                CallDestroyCallbacks(mID);
                if (guard.mbDestroyed)
                    return;
            }
            if (mFlags & eEndsSequence) {
                EndSequence(mID);
                if (guard.mbDestroyed)
                    return;
            }
        }
    }
}

void Subtitle::EndLinesGivingWay(const PlaybackController& top)
{
    // By id: the calls may end or delete any subtitle.
    int32_t ids[16];
    int count = 0;
    for (Subtitle* s = sLive.GetHead(); s != nullptr && count < 16; s = List::Next(s)) {
        if (s != this && s->mLastContribution > 0.0f && s->mpController && TopOf(s->mpController.Get()) == &top)
            ids[count++] = s->mID;
    }
    // A line still showing has no edge to tell: its call changes nothing.
    for (int i = 0; i < count; ++i)
        if (Subtitle* s = FindByID(ids[i]))
            s->PeriodicCall();
}

void Subtitle::AdvanceToEndNow()
{
    PlaybackController* controller = mpController.Get();
    if (controller == nullptr)
        return;  // kept for a display that comes
    mbAdvanceToEnd = false;
    if (mbAdvancedToEnd)
        return;
    // Stopped before the clock moves: a voice whose clock stands at its end would be played out.
    CutVoices(*controller);
    PlaybackController* top = TopOf(controller);
    top->SetTime(top->mSyncTime + (controller->mLength - controller->mSyncTime));
    // The sounds elsewhere in the tree find their place at the new time.
    top->mFlags.Set(PlaybackController::eTimeSet);
    mbAdvancedToEnd = true;
    mAdvancedTo = top->mTime;
}

void Subtitle::SetAdvanceToEnd()
{
    if (mbAdvanceToEnd)
        return;
    mbAdvanceToEnd = true;
    if (PlaybackController* controller = mpController.Get())
        CutVoices(*controller);
}

int32_t Subtitle::TakeSkipsAfter()
{
    const int32_t skips = mSkipsAfter;
    mSkipsAfter = 0;
    return skips;
}

void Subtitle::StartVoicesNow()
{
    if (PlaybackController* controller = mpController.Get()) {
        Sound::ForEachUnder(*controller, [](Sound& sound) {
            sound.Update();
            return true;
        });
    }
}

void Subtitle::CutVoices(PlaybackController& controller)
{
    Sound::ForEachUnder(controller, [](Sound& sound) {
        sound.Cut();
        return true;
    });
}

// ---- Questions ----

bool Subtitle::IsHidden()
{
    if (LanguageResource* record = mhLanguageResource.GetObject()) {
        bool hidden = record->HasFlag(LanguageResource::eHideSubtitles);
        if (!hidden && record->HasFlag(LanguageResource::eIsSilent)) {
            // The older dialogs' timed text and the dialog graphs' exchanges mark the chores they
            // make; a silent line keeps its subtitle there.
            const bool generated = mpController && TopOf(mpController.Get())->HasAny(PlaybackController::eGenerated);
            hidden = !generated;
        }
        if (!hidden) {
            uint8_t flagByte = 0;
            if (LanguageJoints::Get().GetDialogInstanceFlagByte(mDlgInstanceID, flagByte))
                hidden = flagByte == 0;
        }
        return hidden;
    }
    if (!mhLanguageRes.IsEmpty())
        mhLanguageRes.GetObject();
    return false;
}

bool Subtitle::GetLineText(String& text, String& prefix)
{
    text = String();
    prefix = String();
    if (LanguageResource* record = mhLanguageResource.GetObject()) {
        text = record->mText;
        prefix = record->mPrefix;
        return true;
    }
    if (LanguageRes* record = mhLanguageRes.GetObject()) {
        Ptr<LanguageDB> database;
        LanguageRes* found = LanguageDB::FindRecord(record->mID, database);
        LocalizeInfo* info = database && found != nullptr ? database->GetLocalizeInfo(*found) : nullptr;
        if (found != nullptr && info != nullptr) {
            const LocalizeInfo kept(mKeptLocalizeInfo);
            const LocalizeInfo& reading = mbLanguageKept ? kept : *info;
            text = found->GetText(reading, false);
            prefix = found->GetPrefix(reading, false);
            return true;
        }
    }
    return false;
}

bool Subtitle::HasDisplayText()
{
    String text;
    String prefix;
    if (!GetLineText(text, prefix))
        return false;
    StripTextMarkup(text);
    return !text.Empty();
}

float Subtitle::GetContribution() const { return mpController ? mpController->mEffectiveContribution : 0.0f; }

float Subtitle::GetLength() const { return mpController ? mpController->mLength : 0.0f; }

// ---- Look-ups ----

Subtitle* Subtitle::FindByID(int32_t id)
{
    for (Subtitle* s = sLive.GetHead(); s != nullptr; s = List::Next(s))
        if (s->mID == id)
            return s;
    return nullptr;
}

Subtitle* Subtitle::FindActiveByDlgInstance(int32_t dlgInstanceID)
{
    for (Subtitle* s = sLive.GetHead(); s != nullptr; s = List::Next(s))
        if (s->mDlgInstanceID == dlgInstanceID && s->mpController && s->mpController->mEffectiveContribution > 0.0f &&
            !s->mbAdvancedToEnd && !s->mbEnded)
            return s;
    return nullptr;
}

void Subtitle::StopAll()
{
    List::Walk walk(sLive);
    while (Subtitle* s = walk.Next())
        s->StopDisplay();
}

void Subtitle::ResetAll()
{
    Set<String>& open = OpenSequences();
    if (!open.empty())
        ConsoleLine(0, nullptr) << "Warning, subtitle sequence description is active at time of reset";
    open.clear();
    TakeOwedSkips();  // none is owed across a reset
    ForgetLineEnded();
}

// ---- Events ----

void Subtitle::CallCreateCallbacks(int32_t id)
{
    if (Subtitle* s = FindByID(id); s != nullptr && s->IsHidden())
        return;
    CallList(sCallbacks.mCreate, id);
}

void Subtitle::CallDestroyCallbacks(int32_t id)
{
    if (Subtitle* s = FindByID(id); s != nullptr && s->IsHidden())
        return;
    CallList(sCallbacks.mDestroy, id);
}

void Subtitle::BeginSequence(int32_t id)
{
    Subtitle* s = FindByID(id);
    const bool hidden = s != nullptr && s->IsHidden();
    Set<String>& open = OpenSequences();
    const bool call = !sCallbacks.mBeginSequence.IsEmpty() && !hidden && open.empty();
    if (s != nullptr && !hidden)
        open.insert(s->mSequenceName);
    if (call)
        CallList(sCallbacks.mBeginSequence, id);
}

void Subtitle::EndSequence(int32_t id)
{
    Subtitle* s = FindByID(id);
    if (s == nullptr || s->IsHidden())
        return;
    Set<String>& open = OpenSequences();
    auto it = open.find(s->mSequenceName);
    if (it == open.end())
        return;
    open.erase(it);
    if (open.empty())
        CallList(sCallbacks.mEndSequence, id);
}

Subtitle::CallbackList& Subtitle::GetCreateCallbacks() { return sCallbacks.mCreate; }
Subtitle::CallbackList& Subtitle::GetDestroyCallbacks() { return sCallbacks.mDestroy; }
Subtitle::CallbackList& Subtitle::GetBeginSequenceCallbacks() { return sCallbacks.mBeginSequence; }
Subtitle::CallbackList& Subtitle::GetEndSequenceCallbacks() { return sCallbacks.mEndSequence; }

void Subtitle::ClearCallbacks()
{
    FunctionBase::ClearList(sCallbacks.mBeginSequence);
    FunctionBase::ClearList(sCallbacks.mEndSequence);
    FunctionBase::ClearList(sCallbacks.mCreate);
    FunctionBase::ClearList(sCallbacks.mDestroy);
}

// ---- Type description ----

void MetaType<Subtitle>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mpController", Meta::OffsetInStorage(&Subtitle::mpController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[1], "mhLanguageResource", Meta::OffsetInStorage(&Subtitle::mhLanguageResource), 0,
                     &GetMetaClassDescription<HandleLock<LanguageResource>>);
    Meta::InitMember(sMembers[2], "mhLanguageRes", Meta::OffsetInStorage(&Subtitle::mhLanguageRes), 0,
                     &GetMetaClassDescription<HandleLock<LanguageRes>>);
    Meta::LinkMembers(d, sMembers);
}
