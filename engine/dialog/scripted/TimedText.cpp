#include "dialog/scripted/TimedText.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogUI.h"
#include "foundation/Method1.h"
#include "language/ActorAgentMapper.h"
#include "language/scripted/DialogInstanceID.h"
#include "language/LanguagePrefs.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "language/LineText.h"
#include "language/Subtitle.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundSystem.h"
#include "foundation/ConsoleLine.h"

#include <algorithm>

namespace {

using CompletionHook = Method1<TimedText, PlaybackController>;

const Symbol& DialogInstanceKey()
{
    static const Symbol sKey("dialog_instance");
    return sKey;
}

const Symbol& GeneratedChoreKey()
{
    static const Symbol sKey("TimedText-generated chore");
    return sKey;
}

String StrippedText(const LanguageResource& line)
{
    String text = line.GetText();
    StripTextMarkup(text);
    return text;
}

void SetChoreOwnEntry(Chore* chore, HandleObjectInfo* entry)
{
    Meta::PerformOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOp_SetHandleObjectInfo, entry);
}

void HookCompletion(PlaybackController& controller, TimedText* text)
{
    if (FunctionBase* hook = new CompletionHook(text, &TimedText::OnControllerComplete))
        controller.mCompletedCallbacks.PushBack(hook);
}

void UnhookCompletion(PlaybackController* controller, TimedText* text)
{
    if (controller == nullptr)
        return;
    const CompletionHook probe(text, &TimedText::OnControllerComplete);
    FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
}

Subtitle* NewSubtitle()
{
    return static_cast<Subtitle*>(GetMetaClassDescription<Subtitle>()->New());
}

void DeleteSubtitle(Subtitle* subtitle)
{
    if (subtitle != nullptr)
        GetMetaClassDescription<Subtitle>()->Delete(subtitle);
}

// The line under the controller is over: its clock at its end and its voice, if it has one,
// heard to its end. It gives way in this update, as its subtitle does, not when the controller
// completes in a later one.
bool LineHeardOut(const PlaybackController& controller)
{
    if (!controller.IsActive())
        return false;
    bool voiced = false;
    // A voice still heard keeps the line to it.
    const bool silent = Sound::ForEachUnder(controller, [&voiced](const Sound& sound) {
        const bool out = sound.IsHeardOut();
        voiced = voiced || out;
        return out || sound.mChannel.IsNull();
    });
    if (!silent)
        return false;
    return voiced || controller.HasAny(PlaybackController::eReachedEnd) || controller.mTime >= controller.mLength;
}

// Why a line's voice cannot be heard, opening it to see; null when it can, or when the line has
// no recording.
const char* UnheardVoice(const Handle<SoundData>& voice, SoundData* data)
{
    if (voice.GetObjectName().Empty())
        return nullptr;
    if (data == nullptr)
        return voice.HasNoFile() ? "its file is missing" : "it cannot be read";
    if (GetAudioSystem() == nullptr)
        return "there is no sound output";
    data->EnsureOpen();
    if (data->GetLibrarySound() == nullptr || !(data->GetLength() > 0.0f))
        return data->GetOpenFailure().Empty() ? "it cannot be read" : data->GetOpenFailure().c_str();
    return nullptr;
}

}  // namespace

bool TimedText::sbUseCreateChores = false;

TimedText::TimedText(int32_t instanceID, Ptr<DialogExchange> exchange) : mInstanceID(instanceID)
{
    if (sbUseCreateChores) {
        Handle<Chore> generated = CreateChore(exchange);
        Chore* chore = generated.GetObject();
        if (chore == nullptr)
            return;
        mpChoreController = new PlaybackController();
        PlaybackController* controller = mpChoreController.Get();
        if (controller == nullptr) {
            SetChoreOwnEntry(chore, nullptr);
            GetMetaClassDescription<Chore>()->Delete(chore);
            return;
        }
        controller->mFlags.Set(PlaybackController::eGenerated);
        controller->SetTime(0.0f);
        controller->SetContribution(1.0f);
        HookCompletion(*controller, this);
        // The controller owns the chore from here on.
        controller->AddObjData(chore, GeneratedChoreKey());
        chore->CreateInstance(9900, nullptr, controller);
        controller->Play();
        return;
    }

    mpController = new PlaybackController();
    if (PlaybackController* controller = mpController.Get()) {
        controller->SetTime(0.0f);
        controller->SetContribution(1.0f);
        HookCompletion(*controller, this);
        mpSubtitle = NewSubtitle();
        if (auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New())) {
            id->mID = instanceID;
            controller->AddObjData(id, DialogInstanceKey());
        }
    }

    int32_t skipped = 0;
    const int32_t lineCount = exchange != nullptr ? exchange->GetNumLines() : 0;
    for (int32_t i = 0; i < lineCount; ++i) {
        Ptr<DialogLine> line = exchange->GetLine(i);
        if (line == nullptr) {
            ++skipped;
            continue;
        }
        // Lines of the game's actors are played by the game itself.
        if (ActorAgentMapper::GameIsActorName(line->mLangResProxy.GetPrefix(true))) {
            ++skipped;
            continue;
        }
        Ptr<LanguageResource> record = line->mLangResProxy.GetRecord();
        HandleLock<LanguageResource> held;
        if (record != nullptr) {
            held = Handle<LanguageResource>(record->GetName());
            // Read now, so that the lock holds the database the record was found in.
            held.GetObject();
        }
        mResources.AppendElement(held);
        if (record != nullptr && !StrippedText(*record).Empty()) {
            mLastTextIndex = i - skipped;
            if (mFirstTextIndex == -1)
                mFirstTextIndex = mLastTextIndex;
        }
    }
    mNumResources = mResources.GetSize();
    mbAdvance = true;
}

TimedText::~TimedText()
{
    UnhookCompletion(mpController.Get(), this);
    mpController = nullptr;
    DeleteSubtitle(mpSubtitle);
    mpSubtitle = nullptr;
    mResources.ClearElements();
    if (PlaybackController* controller = mpChoreController.Get()) {
        UnhookCompletion(controller, this);
        // The chore is left to its controller; its entry no longer leads back to it.
        if (ObjOwner::ObjData* data = controller->FindObjData(GeneratedChoreKey(), GetMetaClassDescription<Chore>()))
            SetChoreOwnEntry(static_cast<Chore*>(data->mpObject), nullptr);
    }
    mpChoreController = nullptr;
}

Handle<Chore> TimedText::CreateChore(Ptr<DialogExchange> exchange)
{
    if (exchange == nullptr)
        return Handle<Chore>();
    MetaClassDescription* type = GetMetaClassDescription<Chore>();
    auto* chore = static_cast<Chore*>(type->New());
    if (chore == nullptr)
        return Handle<Chore>();
    // The lines add nothing to the chore, so it measures 0 once it measures itself.
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);
    HandleObjectInfo* entry = HandleObjectInfo::Create(String(), type, chore);
    SetChoreOwnEntry(chore, entry);
    return Handle<Chore>(entry);
}

void TimedText::OnControllerComplete(const PlaybackController&)
{
    mbAdvance = true;
}

void TimedText::TellRunFinished()
{
    // Marked first, and nothing of this text is touched after the run is told: the exchange-end
    // callbacks that the run calls may remove every scene, which deletes the timed texts.
    mbFinished = true;
    if (DialogInstance* run = DialogManager::Get().GetDialogInstance(mInstanceID))
        run->OnTimedTextFinished();
}

void TimedText::PeriodicCall()
{
    // A line skipped by its own create callbacks gives way in the same update: the pass goes round
    // again, at most once a line.
    WatchVoice();
    for (int32_t round = 0; round <= mResources.GetSize() && Step(); ++round) {
    }
}

void TimedText::WatchVoice()
{
    PlaybackController* controller = mpController.Get();
    if (controller == nullptr || mhLineVoice.IsEmpty() || mbFinished)
        return;
    ++mLineUpdates;
    Sound* voice = nullptr;
    Sound::ForEachUnder(*controller, [&voice](Sound& sound) {
        voice = &sound;
        return false;
    });
    if (voice == nullptr)
        return;
    const Sound::Unheard why = voice->WhyUnheard();
    // Played to an output that plays nothing: the line is read meanwhile, its voice held where
    // the output left it.
    if (why == Sound::Unheard::kOutputSilent) {
        if (!mbLineUnheard) {
            mbLineUnheard = true;
            SayUnheard(Sound::UnheardText(why));
            controller->SetLength(std::max(mReadingTime, controller->mTime));
        }
        return;
    }
    if (mbLineUnheard) {
        // Back before the line was read: the line keeps to its voice as heard.
        mbLineUnheard = false;
        if (SoundData* data = mhLineVoice.GetObject())
            controller->SetLength(std::max(data->GetLength(), controller->mTime));
    }
    // The audio frame has had its go at the voice and gave it no channel, or only an unheard one.
    if (mLineUpdates > 1 && (why == Sound::Unheard::kNoChannel || why == Sound::Unheard::kOutranked)) {
        SayUnheard(Sound::UnheardText(why));
        mhLineVoice = Handle<SoundData>();
        controller->mFlags.Clear(PlaybackController::eVoice);
        voice->Release();
        controller->SetLength(std::max(mReadingTime, controller->mTime));
    }
}

void TimedText::SayUnheard(const char* why)
{
    // Once a line: an output lost again is not news.
    if (mbUnheardSaid)
        return;
    mbUnheardSaid = true;
    String dialog;
    if (DialogInstance* run = DialogManager::Get().GetDialogInstance(mInstanceID))
        dialog = run->mhDialogResource.GetObjectName();
    ConsoleLine(0, nullptr) << "Dialog " << dialog << ": the voice of line " << mLineId << " (\""
                            << mhLineVoice.GetObjectName() << "\") cannot play (" << why
                            << "); its text shows for its reading time";
}

bool TimedText::Step()
{
    // A line skipped in this pass (its subtitle is called before this text) gives way now, not
    // when its clock is next updated: the next line begins in the update of the skip.
    if (mpSubtitle != nullptr && mpSubtitle->mbAdvancedToEnd && mpController)
        mbAdvance = true;
    // A line heard out whose text has gone (its subtitle, called first, ran its callbacks) gives
    // way now too.
    if (mpSubtitle != nullptr && !(mpSubtitle->mLastContribution > 0.0f) && mpController && mNextResource > 0 &&
        LineHeardOut(*mpController))
        mbAdvance = true;
    if (!mbAdvance || mbFinished)
        return false;
    mbAdvance = false;
    if (!mpController) {
        TellRunFinished();
        return false;
    }
    PlaybackController* controller = mpController.Get();
    // The skips asked past the line that ended skip the lines after it, which are then never shown
    // or heard; so do those owed to a line that begins in this frame, and those asked past the
    // last line of the run's exchange before.
    DialogInstance* run = DialogManager::Get().GetDialogInstance(mInstanceID);
    int skips = Subtitle::TakeOwedSkips();
    if (mpSubtitle != nullptr)
        skips += mpSubtitle->TakeSkipsAfter();
    if (run != nullptr && mNextResource == 0)
        skips += run->TakeCarriedSkips();
    // The voices of the line before go off the controller the next line reuses: one cut by a skip
    // would start again as the clock goes back to 0.
    Sound::DropAllUnder(*controller);
    controller->Stop();
    // A line over before its controller completed leaves its end behind: the next line's clock
    // would complete as it starts.
    controller->mFlags.Clear(PlaybackController::eReachedEnd);
    controller->SetTime(0.0f);

    bool passedLast = false;
    while (mNextResource < mResources.GetSize()) {
        const int32_t position = mNextResource;
        const HandleLock<LanguageResource> line = mResources[mNextResource];
        mResources[mNextResource].Reset();
        ++mNextResource;
        if (line.GetObject() == nullptr)
            continue;
        if (skips > 0) {
            --skips;
            passedLast = passedLast || position == mLastTextIndex;
            continue;
        }
        // The sequence begins with the first line shown, and ends with the last text line or,
        // that one skipped, with the line shown after it.
        uint32_t flags = 0;
        if (!mbSequenceBegun && mFirstTextIndex != -1 && position >= mFirstTextIndex) {
            flags |= Subtitle::eBeginsSequence;
            mbSequenceBegun = true;
        }
        if (mLastTextIndex != -1 && (position == mLastTextIndex || (passedLast && mbSequenceBegun))) {
            flags |= Subtitle::eEndsSequence;
            mbSequenceEnded = true;
        }
        DeleteSubtitle(mpSubtitle);
        mpSubtitle = NewSubtitle();
        if (mpSubtitle != nullptr)
            mpSubtitle->mFlags = flags;
        ShowLine(line);
        return BeginLineNow();
    }
    // Skips past the last line are for the run's next line, which begins with its next item.
    if (skips > 0 && run != nullptr)
        run->CarrySkips(skips);
    else if (skips > 0)
        Subtitle::OweSkips(skips);
    // The last text line was skipped over before it showed: the sequence ends with the line that
    // ended, whose subtitle is still here to say so.
    if (passedLast && mbSequenceBegun && !mbSequenceEnded && mpSubtitle != nullptr) {
        mbSequenceEnded = true;
        const DArray<TimedText*>& texts = DialogUI::Get().mTimedTexts;
        const auto listed = [&texts](const TimedText* text) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        const TimedText* self = this;
        const bool wasListed = listed(self);
        Subtitle::EndSequence(mpSubtitle->mID);
        // Its callbacks may have removed every scene, and this text with them.
        if (wasListed && !listed(self))
            return false;
    }
    DeleteSubtitle(mpSubtitle);
    mpSubtitle = NewSubtitle();
    TellRunFinished();
    return false;
}

bool TimedText::BeginLineNow()
{
    if (mpSubtitle == nullptr || mbFinished)
        return false;
    const DArray<TimedText*>& texts = DialogUI::Get().mTimedTexts;
    const auto listed = [&texts](const TimedText* text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const TimedText* self = this;
    const bool wasListed = listed(self);
    // Shown from now: the subtitle made in this pass would first be called in the next. Its
    // create callbacks run before the voice starts, so that a skip they ask is never heard.
    mpSubtitle->PeriodicCall();
    // They may have removed every scene, and this text with them.
    if ((wasListed && !listed(self)) || mpSubtitle == nullptr || mbFinished)
        return false;
    if (mpSubtitle->mbAdvanceToEnd) {
        mpSubtitle->AdvanceToEndNow();
        mbAdvance = true;
        return true;
    }
    // Heard from now, not from the next audio frame.
    mpSubtitle->StartVoicesNow();
    return false;
}



void TimedText::ShowLine(const HandleLock<LanguageResource>& record)
{
    LanguageResource& line = *record.GetObject();
    PlaybackController* controller = mpController.Get();
    const float perLetter = LanguagePrefs::GetFloat("Timed Text Seconds Per Letter", 0.075f);
    const float minimum = LanguagePrefs::GetFloat("Timed Text Min Seconds", 1.0f);
    const float byLetters = float(StrippedText(line).Length()) * perLetter;
    float duration = byLetters > minimum ? byLetters : minimum;
    Handle<SoundData> voice = line.GetVoiceSoundData();
    mhLineVoice = voice;
    mLineId = line.GetId();
    mReadingTime = duration;
    mLineUpdates = 0;
    mbUnheardSaid = false;
    mbLineUnheard = false;
    // The line says why its voice goes unheard, naming it: the sound's own lines stay unsaid.
    const SoundData::FailureToldByCaller toldByLine;
    SoundData* data = voice.IsEmpty() ? nullptr : voice.GetObject();
    if (const char* why = UnheardVoice(voice, data)) {
        // Its text shows for its reading time instead, never for a length its voice cannot give.
        SayUnheard(why);
        data = nullptr;
    }
    if (data == nullptr)
        mhLineVoice = Handle<SoundData>();
    if (data != nullptr) {
        duration = data->GetLength();
        controller->mFlags.Set(PlaybackController::eVoice);
    }
    controller->SetLength(duration);
    if (mpSubtitle != nullptr)
        mpSubtitle->Display(mpController, record);
    controller->Play();
    if (data != nullptr) {
        if (Sound* sound = Sound::PlayUnder(voice, controller, true))
            sound->mbUnheardToldByOwner = true;
    }
    // The display's callbacks ran scripts, which may have changed the game's language: the record
    // is read again.
    if (LanguageResource* shown = record.GetObject())
        DialogUI::PlayLineAnimation(Ptr<LanguageResource>(shown), mpController);
}

void TimedText::Stop()
{
    if (mpSubtitle != nullptr && mpSubtitle->mpController)
        mpSubtitle->SetAdvanceToEnd();
    if (PlaybackController* controller = mpChoreController.Get())
        controller->Complete();
    mResources.ClearElements();
    mNextResource = 0;
}
