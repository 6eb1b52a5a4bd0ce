#include "dialog/graph_runtime/DlgChoreNodeInstances.h"

#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "foundation/ConsoleLine.h"
#include "language/LocalizeInfo.h"
#include "language/graph/LanguageRes.h"
#include "language/graph/LanguageResProxy.h"
#include "language/Subtitle.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"
#include "sound/Sound.h"
#include "sound/OutputPace.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

void SetChoreOwnEntry(Chore* chore, HandleObjectInfo* entry)
{
    Meta::PerformOperation(chore, ::GetMetaClassDescription<Chore>(), nullptr, eMetaOp_SetHandleObjectInfo, entry);
}

// Stops the controller unless it has completed; the caller lets it go.
void StopUnlessDone(PlaybackController* controller)
{
    if (controller != nullptr && !controller->HasAny(PlaybackController::eDone))
        controller->Stop();
}

// Completes a line's controller unless it has: its subtitle then tells that the line went and
// lets the controller go (the two hold each other until then).
void CompleteUnlessDone(PlaybackController* controller)
{
    if (controller != nullptr && !controller->HasAny(PlaybackController::eDone))
        controller->Complete();
}

bool IsDone(const Ptr<PlaybackController>& controller)
{
    return controller == nullptr || controller->HasAny(PlaybackController::eDone);
}

// Skips for a chore that begins now: its first line would show, and be heard, from the chore's
// next update; the skipped lines end before then.
void PassSkipsToChore(PlaybackController& controller, int skips)
{
    if (Subtitle::PassSkips(controller, skips) == skips)
        return;
    if (ChoreInst* inst = controller.GetObject<ChoreInst>(Symbol(), false))
        inst->TakeLineSkips();
}

// A chore started in the frame of skips that found no line (the line before ended with them):
// they are its lines'.
void TakeSkipsOwedTo(PlaybackController& controller)
{
    if (const int owed = Subtitle::TakeOwedSkips(); owed > 0)
        PassSkipsToChore(controller, owed);
}

} // namespace

// ---- Chore ----

DlgNodeInstanceChore::~DlgNodeInstanceChore()
{
    mpController = nullptr;
}

void DlgNodeInstanceChore::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitChore(this);
}

int DlgNodeInstanceChore::Update()
{
    if (const int early = EnterGated(); early != kDoWork)
        return early;
    if (mRunState == eStateNew) {
        CountIfNew();
        mRunState = eStateFinished;
        auto* node = dynamic_cast<DlgNodeChore*>(GetNode());
        Handle<Chore> handle = node != nullptr ? node->mChore : Handle<Chore>();
        Chore* chore = handle.GetObject();
        if (chore == nullptr)
            return mRunState;
        const float fade = chore->mbChoreBackgroundFade ? Chore::DefaultTransitionTime() : 0.0f;
        mpController = new PlaybackController();
        PlaybackController* controller = mpController.Get();
        if (controller == nullptr)
            return mRunState;
        chore->CreateInstance(node->mPriority, nullptr, controller);
        if (node->mLooping)
            controller->mFlags.Set(PlaybackController::eLooping);
        else
            controller->mFlags.Clear(PlaybackController::eLooping);
        if (fade > 0.0f)
            controller->FadeIn(fade, PlaybackController::eFadeLinear);
        else
            controller->Play();
        TakeSkipsOwedTo(*controller);
        mRunState = eStateRunning;
        return mRunState;
    }
    if (mRunState == eStateRunning && IsDone(mpController)) {
        OnStop();
        mRunState = eStateFinished;
    }
    return mRunState;
}

void DlgNodeInstanceChore::OnStop()
{
    if (mpController == nullptr)
        return;
    StopUnlessDone(mpController.Get());
    mpController = nullptr;
}

// ---- Exchange ----

namespace {

// The exchanges saying their lines in a real run, for the skips that name a run.
std::vector<DlgNodeInstanceExchange*>& SayingExchanges()
{
    static std::vector<DlgNodeInstanceExchange*> sSaying;
    return sSaying;
}

// Skips asked of runs started but not yet updated, by run: each is for a line the run says in its
// first update.
std::map<int32_t, int>& KeptSkips()
{
    static std::map<int32_t, int> sKept;
    return sKept;
}

// The voice a line's controller plays, if any.
Sound* LineVoice(const PlaybackController& controller)
{
    Sound* voice = nullptr;
    Sound::ForEachUnder(controller, [&voice](Sound& sound) {
        voice = &sound;
        return false;
    });
    return voice;
}

} // namespace

const Symbol& DlgNodeInstanceExchange::GeneratedChoreName()
{
    static const Symbol sName("Exchange-generated chore");
    return sName;
}

int DlgNodeInstanceExchange::SkipLines(int32_t runID)
{
    int skipped = 0;
    for (DlgNodeInstanceExchange* exchange : SayingExchanges()) {
        if ((runID == -1 || exchange->miUniqueID == runID) && exchange->SkipLine())
            ++skipped;
    }
    if (DlgManager* manager = DlgManager::Get()) {
        for (const Ptr<DlgInstance>& run : manager->GetInstances()) {
            if (run != nullptr && run->mLastUpdateResult == DlgInstance::eResultNotUpdated &&
                run->mExecutionMode == DlgContext::eModeRun && (runID == -1 || run->miUniqueID == runID))
                ++KeptSkips()[run->miUniqueID];
        }
    }
    return skipped;
}

void DlgNodeInstanceExchange::DropKeptSkips()
{
    KeptSkips().clear();
    Subtitle::TakeOwedSkips();
    Subtitle::ForgetLineEnded();
}

bool DlgNodeInstanceExchange::SkipLine()
{
    if (mbSaysLines) {
        if (mpLineController == nullptr)
            return false;
        // A line whose text went by itself is over: the skip is for the line after it.
        if (LineEndedByItself()) {
            ++mSkipsPast;
            return true;
        }
        // Its voice stops now, wherever in the frame the skip is asked (a key's callback comes
        // after this update): the line gives way at the next.
        if (++mSkipsRequested == 1)
            Subtitle::CutVoices(*mpLineController);
        return true;
    }
    if (mpController == nullptr)
        return false;
    // With no line showing (the last went by itself), the skip is for the line that begins next
    // in this frame.
    if (Subtitle::PassSkips(*mpController, 1) == 0)
        return true;
    Subtitle::OweSkips(1);
    return false;
}

bool DlgNodeInstanceExchange::LineEndedByItself() const
{
    const Subtitle* subtitle = Subtitle::FindByID(mLineSubtitleID);
    return subtitle != nullptr && subtitle->mbEnded;
}

bool DlgNodeInstanceExchange::LineSkipped() const
{
    if (mSkipsRequested > 0)
        return true;
    const Subtitle* subtitle = Subtitle::FindByID(mLineSubtitleID);
    return subtitle != nullptr && subtitle->mpController.Get() == mpLineController.Get() &&
           (subtitle->mbAdvanceToEnd || subtitle->mbAdvancedToEnd);
}

DlgNodeInstanceExchange::~DlgNodeInstanceExchange()
{
    Unlist();
    mpController = nullptr;
    mpLineController = nullptr;
}

void DlgNodeInstanceExchange::Unlist()
{
    if (!mbListed)
        return;
    std::vector<DlgNodeInstanceExchange*>& saying = SayingExchanges();
    saying.erase(std::remove(saying.begin(), saying.end(), this), saying.end());
    mbListed = false;
}

void DlgNodeInstanceExchange::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitExchange(this);
}

int DlgNodeInstanceExchange::Update()
{
    RunVisitorsOnce();
    if (mExecutionMode != eModeRun)
        return PassThrough();
    if (mRunState == eStateNew) {
        DlgNode* node = GetNode();
        if (node != nullptr) {
            RecordExecution(node->mDlgObjID);
            // What an author follows in --verbose: which dialog said a line, and how often that
            // line has been said in this game (a save keeps the count).
            ConsoleLine(kConsoleDetail, nullptr) << "Dialog " << mhDlg.GetObjectName() << ": a line is said (time "
                                                 << GetExecutionCount(node->mDlgObjID) << ")";
        }
        mRunState = eStateFinished;
        auto* exchange = dynamic_cast<DlgNodeExchange*>(node);
        if (exchange == nullptr)
            return mRunState;
        Handle<Chore> own = exchange->mhChore;
        bool generated = false;
        if (Chore* chore = own.GetObject()) {
            mpController = new PlaybackController();
            if (mpController != nullptr)
                chore->CreateInstance(kChorePriority, &DialogManager::Get().GetChoreAgentRemap(), mpController.Get());
        } else {
            Handle<Chore> made = BuildGeneratedChore();
            if (Chore* chore = made.GetObject()) {
                mpController = new PlaybackController();
                if (PlaybackController* controller = mpController.Get()) {
                    // The lines keep the time, each to its voice; the chore's clock shows theirs.
                    controller->mFlags.Set(PlaybackController::eGenerated | PlaybackController::eDriven);
                    // The controller owns the chore from here on.
                    controller->AddObjData(chore, GeneratedChoreName());
                    chore->CreateInstance(kChorePriority, nullptr, controller);
                    generated = true;
                } else {
                    SetChoreOwnEntry(chore, nullptr);
                    ::GetMetaClassDescription<Chore>()->Delete(chore);
                }
            }
        }
        if (mpController != nullptr) {
            mpController->mFlags.Clear(PlaybackController::eLooping);
            mpController->Play();
            SayingExchanges().push_back(this);
            mbListed = true;
            int skips = 0;
            if (const auto kept = KeptSkips().find(miUniqueID); kept != KeptSkips().end()) {
                skips += kept->second;
                KeptSkips().erase(kept);
            }
            // A skip asked in this frame while no line showed is for the first line said now.
            skips += Subtitle::TakeOwedSkips();
            if (generated) {
                mbSaysLines = true;
                mSkipsRequested += skips;
                ShowNextLine();
            } else if (skips > 0) {
                PassSkipsToChore(*mpController, skips);
            }
            mRunState = eStateRunning;
        }
        // A skip asked before the first line began ends it now, as any later skip would.
        if (mSkipsRequested == 0) {
            // The line before it ended in this update: this one begins in it too.
            if (!mbSaysLines || !Subtitle::LineEndedThisFrame())
                return mRunState;
            const int result = mRunState;
            const Ptr<DlgNodeInstance> self(this);
            BeginLineNow();
            // Its callbacks may stop this exchange; a skip they ask ends the line in this update.
            if (mRunState != eStateRunning || mpLineController == nullptr || !LineSkipped())
                return result;
        }
    }
    if (mRunState != eStateRunning)
        return mRunState;
    if (!mbSaysLines) {
        // Its own chore says the lines and keeps the time.
        if (IsDone(mpController)) {
            OnStop();
            mRunState = eStateFinished;
        }
        return mRunState;
    }
    const Ptr<DlgNodeInstance> self(this);
    // A line skipped by the callbacks of its own beginning gives way in the same update too.
    for (int round = 0; round <= mLines.GetSize(); ++round) {
        // Each line goes when it is over, however the frames fell: a skip, a stall, a held window
        // or a voice that cannot play moves the next line with it. Every line may end in one
        // update.
        bool followed = false;
        for (int guard = 0; guard <= mLines.GetSize() && mpLineController != nullptr && LineOver(); ++guard) {
            ShowNextLine();
            followed = true;
        }
        if (mpLineController == nullptr || IsDone(mpController)) {
            // Skips past its last line are for the lines that follow it, whoever says them.
            const int left = mSkipsRequested + mSkipsPast;
            CompleteUnlessDone(mpController.Get());
            OnStop();
            if (left > 0)
                Subtitle::OweSkips(left);
            mRunState = eStateFinished;
            return mRunState;
        }
        DriveGeneratedChore();
        const int result = mRunState;
        if (!followed) {
            StartVoiceOnceShown();
            return result;
        }
        BeginLineNow();
        // Its callbacks may have stopped this exchange.
        if (mRunState != eStateRunning || mpLineController == nullptr || !LineSkipped())
            return result;
    }
    return mRunState;
}

void DlgNodeInstanceExchange::BeginLineNow()
{
    const Ptr<DlgNodeInstance> self(this);
    Ptr<PlaybackController> controller = mpLineController;
    if (controller == nullptr)
        return;
    // Shown from now: the subtitle, made during this frame's calls, would first be called in the next.
    if (Subtitle* subtitle = Subtitle::FindByID(mLineSubtitleID);
        subtitle != nullptr && subtitle->mpController.Get() == controller.Get())
        subtitle->PeriodicCall();
    // Heard from now, not from the next audio frame, unless its callbacks skipped it.
    if (mpLineController == controller)
        StartVoiceOnceShown();
}

void DlgNodeInstanceExchange::StartVoiceOnceShown()
{
    PlaybackController* controller = mpLineController.Get();
    if (!mbVoiceWaits || controller == nullptr || mhLineVoice.IsEmpty() || mSkipsRequested > 0)
        return;
    if (Subtitle* subtitle = Subtitle::FindByID(mLineSubtitleID);
        subtitle != nullptr && subtitle->mpController.Get() == controller) {
        if (subtitle->mbAdvanceToEnd || subtitle->mbAdvancedToEnd)
            return;
        // Its create callbacks run first; a subtitle that has had its call and shows nothing waits no more.
        if (!(subtitle->mLastContribution > 0.0f) && mLineUpdates == 0)
            return;
    }
    mbVoiceWaits = false;
    if (Sound* sound = Sound::PlayUnder(mhLineVoice, controller, true)) {
        sound->mbUnheardToldByOwner = true;
        sound->Update();
    }
}

void DlgNodeInstanceExchange::OnStop()
{
    Unlist();
    CompleteUnlessDone(mpLineController.Get());
    mpLineController = nullptr;
    mhLineVoice = Handle<SoundData>();
    mSkipsRequested = 0;
    mSkipsPast = 0;
    mbCutLine = false;
    mbVoiceWaits = false;
    mNextLine = mLines.GetSize();
    if (mpController == nullptr)
        return;
    PlaybackController* controller = mpController.Get();
    StopUnlessDone(controller);
    // Lets the cache free the generated chore once the controller goes.
    if (ObjOwner::ObjData* data = controller->FindObjData(GeneratedChoreName(), ::GetMetaClassDescription<Chore>()))
        SetChoreOwnEntry(static_cast<Chore*>(data->mpObject), nullptr);
    mpController = nullptr;
}

Handle<Chore> DlgNodeInstanceExchange::BuildGeneratedChore()
{
    auto* exchange = dynamic_cast<DlgNodeExchange*>(GetNode());
    if (exchange == nullptr)
        return Handle<Chore>();
    DCArray<int32_t> ids;
    if (exchange->GetEntryIDsOfType(DlgNodeExchange::Entry::eLine, ids) == 0)
        return Handle<Chore>();
    mLines.ClearElements();
    float total = 0.0f;
    // A voice that cannot be read is said by its line, once, when the line shows.
    const SoundData::FailureToldByCaller toldByLine;
    for (int i = 0; i < ids.GetSize(); ++i) {
        Ptr<DlgLine> line = exchange->GetLine(ids[i]);
        if (line == nullptr)
            continue;
        LocalizeInfo info;
        LanguageRes* record = line->mLangResProxy.Resolve(info);
        // A line without its record takes no time and shows nothing.
        if (record == nullptr)
            continue;
        Line entry;
        entry.mRecordID = line->mLangResProxy.GetID();
        // A voice that cannot be read judges no length: its text is read instead.
        entry.mLength = record->GetLength(info);
        if (entry.mLength <= 0.0f)
            entry.mLength = record->EstimateLength(info);
        total += entry.mLength;
        mLines.AppendElement(entry);
    }
    MetaClassDescription* type = ::GetMetaClassDescription<Chore>();
    auto* chore = static_cast<Chore*>(type->New());
    if (chore == nullptr)
        return Handle<Chore>();
    chore->SetLength(total > 0.0f ? total : -1.0f);
    HandleObjectInfo* entry = HandleObjectInfo::Create(String(), type, chore);
    SetChoreOwnEntry(chore, entry);
    return Handle<Chore>(entry);
}

void DlgNodeInstanceExchange::ShowNextLine()
{
    if (PlaybackController* ended = mpLineController.Get()) {
        mLineBegan += ended->mTime;
        if (mbCutLine)
            Subtitle::CutVoices(*ended);
        // Shown or skipped before it showed, it ended now: what follows begins now too.
        Subtitle::NoteLineEnded();
    }
    const bool ended = mpLineController != nullptr;
    mbCutLine = false;
    mbLineUnheard = false;
    mbUnheardSaid = false;
    mbVoiceWaits = false;
    CompleteUnlessDone(mpLineController.Get());
    mpLineController = nullptr;
    if (ended) {
        // Skips asked once the line had gone by itself, by this run or by a call that found no
        // line showing: the next line takes them.
        mSkipsRequested += mSkipsPast + Subtitle::TakeOwedSkips();
        mSkipsPast = 0;
    }
    mhLineVoice = Handle<SoundData>();
    mLineSubtitleID = 0;
    mLineUpdates = 0;
    // The line says why its voice goes unheard, naming it: the sound's own lines stay unsaid.
    const SoundData::FailureToldByCaller toldByLine;
    while (mNextLine < mLines.GetSize()) {
        const int index = mNextLine++;
        LocalizeInfo info;
        LanguageResProxy proxy;
        proxy.SetID(mLines[index].mRecordID);
        LanguageRes* record = proxy.Resolve(info);
        // A record gone since the exchange began takes no time and shows nothing.
        if (record == nullptr)
            continue;
        mLineRecordID = mLines[index].mRecordID;
        mLineReadingTime = record->EstimateLength(info);
        if (record->mLengthOverride > 0.0f)
            mLineReadingTime = record->mLengthOverride;
        float length = record->GetLength(info);
        Handle<SoundData> voice;
        const char* problem = nullptr;
        if (!record->HasFlag(LanguageRes::eIsSilent)) {
            voice = record->GetVoiceSoundData();
            const bool named = !voice.GetObjectName().Empty();
            SoundData* data = voice.GetObject();
            if (data == nullptr && named) {
                problem = voice.HasNoFile() ? "its file is missing" : "it cannot be read";
            } else if (data == nullptr) {
                voice = Handle<SoundData>();  // a line without a recording
            } else if (GetAudioSystem() == nullptr) {
                problem = "there is no sound output";
            } else if (data->EnsureOpen(); data->GetLibrarySound() == nullptr || !(data->GetLength() > 0.0f)) {
                problem = data->GetOpenFailure().Empty() ? "it cannot be read" : data->GetOpenFailure().c_str();
            } else {
                length = data->GetLength();  // the voice, not a length the record was given
            }
        }
        if (voice.IsEmpty() || problem != nullptr)
            length = mLineReadingTime;
        mpLineController = new PlaybackController();
        PlaybackController* controller = mpLineController.Get();
        if (controller == nullptr)
            return;
        controller->SetLength(length);
        uint32_t flags = 0;
        if (index == 0)
            flags |= Subtitle::eBeginsSequence;
        if (index == mLines.GetSize() - 1)
            flags |= Subtitle::eEndsSequence;
        String name(std::to_string(mLineRecordID).c_str());
        name += ".lang";
        if (Subtitle* subtitle = Subtitle::CreateForLine(controller, name, flags, GetName())) {
            // The line reads in the language its voice speaks, whatever opens meanwhile.
            subtitle->KeepLanguage();
            mLineSubtitleID = subtitle->mID;
        }
        mhLineVoice = voice;
        if (problem != nullptr) {
            ShowTextOnly(problem);
        } else if (!voice.IsEmpty()) {
            controller->mFlags.Set(PlaybackController::eVoice);
        }
        controller->Play();
        // Heard once its text has shown: a skip its callbacks ask for goes before the voice starts.
        mbVoiceWaits = problem == nullptr && !voice.IsEmpty();
        return;
    }
}

void DlgNodeInstanceExchange::SayUnheard(const char* why)
{
    // Once a line: an output lost again, or one slow to play again once back, is not news.
    if (mbUnheardSaid)
        return;
    mbUnheardSaid = true;
    ConsoleLine(0, nullptr) << "Dialog " << mhDlg.GetObjectName() << ": the voice of line " << mLineRecordID << " (\""
                            << mhLineVoice.GetObjectName() << "\") cannot play (" << why
                            << "); its text shows for its reading time";
}

void DlgNodeInstanceExchange::ShowTextOnly(const char* why)
{
    if (!mbLineUnheard)
        SayUnheard(why);
    mhLineVoice = Handle<SoundData>();
    if (PlaybackController* controller = mpLineController.Get()) {
        controller->mFlags.Clear(PlaybackController::eVoice);
        if (Sound* sound = LineVoice(*controller))
            sound->Release();
        controller->SetLength(std::max(mLineReadingTime, controller->mTime));
    }
}

bool DlgNodeInstanceExchange::LineOver()
{
    PlaybackController* controller = mpLineController.Get();
    if (controller == nullptr)
        return true;
    ++mLineUpdates;
    if (mSkipsRequested > 0) {
        --mSkipsRequested;
        mbCutLine = true;
        return true;
    }
    if (controller->HasAny(PlaybackController::eDone))
        return true;
    if (Subtitle* subtitle = Subtitle::FindByID(mLineSubtitleID);
        subtitle != nullptr && subtitle->mpController.Get() == controller &&
        (subtitle->mbAdvanceToEnd || subtitle->mbAdvancedToEnd)) {
        mSkipsRequested += subtitle->TakeSkipsAfter();
        mbCutLine = true;
        return true;
    }
    const bool clockAtEnd =
        controller->HasAny(PlaybackController::eReachedEnd) || controller->mTime >= controller->mLength;
    if (mhLineVoice.IsEmpty())
        return clockAtEnd;
    Sound* sound = LineVoice(*controller);
    if (sound == nullptr)
        return clockAtEnd;
    // Its last sample mixed in this update's audio frame: the line ends with it.
    if (sound->IsHeardOut())
        return true;
    if (sound->mChannel.IsNull()) {
        // Heard to its end; or not heard at all (a muted voice group, a slowed game) while its
        // clock ran out.
        if (sound->mbReachedEnd || clockAtEnd)
            return true;
        // The audio frame has had its go at the voice since the line began, and the mixer
        // refused it: the line is read instead.
        if (mLineUpdates > 1 && sound->WhyUnheard() == Sound::Unheard::kNoChannel)
            ShowTextOnly(Sound::UnheardText(Sound::Unheard::kNoChannel));
        return false;
    }
    const Sound::Unheard why = sound->WhyUnheard();
    // Sounds that matter more hold every channel: it goes on unheard, and the line is read instead.
    if (mLineUpdates > 1 && why == Sound::Unheard::kOutranked) {
        ShowTextOnly(Sound::UnheardText(why));
        return clockAtEnd;
    }
    // Played to an output that plays nothing (lost, or standing still): no one hears it, and the
    // line is read meanwhile, its voice held where the output left it.
    if (why == Sound::Unheard::kOutputSilent) {
        if (!mbLineUnheard) {
            mbLineUnheard = true;
            SayUnheard(Sound::UnheardText(why));
            controller->SetLength(std::max(mLineReadingTime, controller->mTime));
        }
        const bool read = controller->HasAny(PlaybackController::eReachedEnd) || controller->mTime >= controller->mLength;
        mbCutLine = read;
        return read;
    }
    if (mbLineUnheard) {
        // The output is back before the line was read: the line keeps to its voice as heard,
        // from where the voice was held (the voice's clock follows it back there).
        mbLineUnheard = false;
        if (SoundData* data = mhLineVoice.GetObject())
            controller->SetLength(std::max(data->GetLength(), controller->mTime));
    }
    // The voice still plays, or is held while the window is away: the clock waits at its end.
    if (controller->HasAny(PlaybackController::eReachedEnd))
        controller->mFlags.Clear(PlaybackController::eReachedEnd);
    return false;
}

void DlgNodeInstanceExchange::DriveGeneratedChore()
{
    PlaybackController* chore = mpController.Get();
    if (chore == nullptr)
        return;
    const float now = mLineBegan + (mpLineController != nullptr ? mpLineController->mTime : 0.0f);
    if (now > chore->mLength)
        chore->SetLength(now);
    chore->SetTime(now);
}
