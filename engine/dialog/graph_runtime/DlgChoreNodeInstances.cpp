#include "dialog/graph_runtime/DlgChoreNodeInstances.h"

#include "chore/Chore.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/scripted/DialogManager.h"
#include "foundation/ConsoleLine.h"
#include "language/LocalizeInfo.h"
#include "language/LanguageRes.h"
#include "language/LanguageResProxy.h"
#include "language/Subtitle.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"
#include "sound/Sound.h"
#include "sound/SoundMeta.h"

#include <string>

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

const Symbol& DlgNodeInstanceExchange::GeneratedChoreName()
{
    static const Symbol sName("Exchange-generated chore");
    return sName;
}

DlgNodeInstanceExchange::~DlgNodeInstanceExchange()
{
    mpController = nullptr;
    mpLineController = nullptr;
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
        if (Chore* chore = own.GetObject()) {
            mpController = new PlaybackController();
            if (mpController != nullptr)
                chore->CreateInstance(kChorePriority, &DialogManager::Get().GetChoreAgentRemap(), mpController.Get());
        } else {
            Handle<Chore> generated = BuildGeneratedChore();
            if (Chore* made = generated.GetObject()) {
                mpController = new PlaybackController();
                if (PlaybackController* controller = mpController.Get()) {
                    controller->mFlags.Set(PlaybackController::eGenerated);
                    // The controller owns the chore from here on.
                    controller->AddObjData(made, GeneratedChoreName());
                    made->CreateInstance(kChorePriority, nullptr, controller);
                } else {
                    SetChoreOwnEntry(made, nullptr);
                    ::GetMetaClassDescription<Chore>()->Delete(made);
                }
            }
        }
        if (mpController != nullptr) {
            mpController->mFlags.Clear(PlaybackController::eLooping);
            mpController->Play();
            ShowNextLine();
            mRunState = eStateRunning;
        }
        return mRunState;
    }
    if (mRunState != eStateRunning)
        return mRunState;
    // Each line starts when the chore reaches its place, ending the one before it, so the lines
    // keep to the chore's clock however the frames fall.
    const bool done = IsDone(mpController);
    while (!done && mNextLine < mLines.GetSize() && mLines[mNextLine].mStart <= mpController->mTime)
        ShowNextLine();
    if (done) {
        OnStop();
        mRunState = eStateFinished;
    }
    return mRunState;
}

void DlgNodeInstanceExchange::OnStop()
{
    CompleteUnlessDone(mpLineController.Get());
    mpLineController = nullptr;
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
        entry.mLength = record->GetLength(info);
        if (entry.mLength <= 0.0f)
            continue;
        // A recorded line is heard as well as shown, as the older dialogs' lines are.
        if (!record->HasFlag(LanguageRes::eIsSilent)) {
            Handle<SoundData> voice = record->GetVoiceSoundData();
            if (voice.GetObject() != nullptr)
                entry.mVoice = voice;
        }
        entry.mStart = total;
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
    CompleteUnlessDone(mpLineController.Get());
    mpLineController = nullptr;
    if (mNextLine >= mLines.GetSize())
        return;
    const int index = mNextLine++;
    const Line& line = mLines[index];
    mpLineController = new PlaybackController();
    PlaybackController* controller = mpLineController.Get();
    if (controller == nullptr)
        return;
    controller->SetLength(line.mLength);
    uint32_t flags = 0;
    if (index == 0)
        flags |= Subtitle::eBeginsSequence;
    if (index == mLines.GetSize() - 1)
        flags |= Subtitle::eEndsSequence;
    String name(std::to_string(line.mRecordID).c_str());
    name += ".lang";
    Subtitle::CreateForLine(controller, name, flags, GetName());
    if (!line.mVoice.IsEmpty())
        controller->mFlags.Set(PlaybackController::eVoice);
    controller->Play();
    if (!line.mVoice.IsEmpty())
        Sound::PlayUnder(line.mVoice, controller, true);
}
