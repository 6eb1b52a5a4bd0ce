// Input mappers as objects: their mappings, activation, handler tables and type operations.
#include "app/input/InputMapper.h"

#include "foundation/Function1.h"
#include "meta/MetaOperations.h"
#include "script/ScriptManager.h"

#include <cstring>
#include <utility>

// A mapper has one pair of links for both lists, so it can be in only one at a time; its mList
// says which and must change together with the links.
LinkedList<InputMapper, 0> InputMapper::sActive;
LinkedList<InputMapper, 0> InputMapper::sPending;

namespace {

using Callback = Function1<InputMapper::RawEvent>;

// A new callback bound like f; native callbacks of mappings are always of this one kind.
Callback* CloneCallback(const FunctionBase& f)
{
    // The target is kept as a plain pointer, so its bits are copied back into the function pointer
    // type that mKind selects: 1 takes the event by value, other kinds by address. The caller owns
    // the new callback.
    void* target = f.GetTarget();
    if (f.mKind == 1) {
        Callback::ByValue function;
        static_assert(sizeof function == sizeof target);
        std::memcpy(&function, &target, sizeof function);
        return new Callback(function);
    }
    Callback::ByAddress function;
    std::memcpy(&function, &target, sizeof function);
    return new Callback(function, f.mKind);
}

} // namespace

// ---- EventMapping ----

InputMapper::EventMapping::EventMapping(const EventMapping& other)
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(other.mScriptFunction),
      mControllerIndexOverride(other.mControllerIndexOverride)
{
    CopyCallbacksFrom(other);
}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(const EventMapping& other)
{
    // Without this test a self-assignment would clear the callbacks it is about to copy.
    if (this == &other)
        return *this;
    // This also leaves mFunctionRef at 0, and the other mapping's reference is not copied: each
    // reference has one owner, and this mapping looks up its new name when first called.
    ReleaseFunctionRef();
    FunctionBase::ClearList(mNativeCallbacks);
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = other.mScriptFunction;
    mControllerIndexOverride = other.mControllerIndexOverride;
    CopyCallbacksFrom(other);
    return *this;
}

InputMapper::EventMapping::EventMapping(EventMapping&& other) noexcept { TakeFrom(other); }

InputMapper::EventMapping& InputMapper::EventMapping::operator=(EventMapping&& other) noexcept
{
    if (this != &other) {
        ReleaseFunctionRef();
        FunctionBase::ClearList(mNativeCallbacks);
        TakeFrom(other);
    }
    return *this;
}

InputMapper::EventMapping::~EventMapping()
{
    ReleaseFunctionRef();
    FunctionBase::ClearList(mNativeCallbacks);
}

// Can be called repeatedly, since 0 marks that nothing is held. The name stays, so the next
// matching event can look the function up again.
void InputMapper::EventMapping::ReleaseFunctionRef()
{
    if (mFunctionRef != 0)
        ScriptManager::ReleaseRef(mFunctionRef);
    mFunctionRef = 0;
}

// Appends to the list, so both callers come here with it empty.
void InputMapper::EventMapping::CopyCallbacksFrom(const EventMapping& other)
{
    for (FunctionBase* f = other.mNativeCallbacks.GetHead(); f != nullptr; f = f->next)
        mNativeCallbacks.PushBack(CloneCallback(*f));
}

// This mapping must hold no reference and no callbacks on entry, or the old reference would be
// overwritten without being released.
void InputMapper::EventMapping::TakeFrom(EventMapping& other)
{
    mInputCode = other.mInputCode;
    mEvent = other.mEvent;
    mScriptFunction = std::move(other.mScriptFunction);
    // The source is left with 0, so its destructor does not release the reference now held here.
    mFunctionRef = std::exchange(other.mFunctionRef, 0);
    mControllerIndexOverride = other.mControllerIndexOverride;
    while (FunctionBase* f = other.mNativeCallbacks.GetHead()) {
        // The callback itself changes lists and is not cloned. It has to leave the old list first,
        // as its links serve one list at a time.
        other.mNativeCallbacks.Remove(f);
        mNativeCallbacks.PushBack(f);
    }
}

// ---- The mapper ----

InputMapper::InputMapper(const InputMapper& other)
    : ListNode<InputMapper, 0>(), mName(other.mName), mMappedEvents(other.mMappedEvents)
{
}

// Script references and native callbacks need no step here, because each mapping's destructor
// releases its own.
InputMapper::~InputMapper()
{
    // A mapper that goes while listed must not leave the lists pointing at it.
    Unlink();
    mHandlers.clear();
    mbActive = false;
}

// Packs each mapping's code and event type into one number, in mapping order, so an index into the
// keys is also a mapping index. Code 13 with type 1 becomes 4294967296 + 13 = 4294967309. When the
// storage cannot be had, false sends FindMapping to the mappings themselves.
bool InputMapper::RefreshMatchKeys()
{
    mMatchKeys.Clear();
    if (!mMatchKeys.Reserve(mMappedEvents.GetSize()))
        return mbMatchKeysValid = false;
    for (const EventMapping& mapping : mMappedEvents)
        mMatchKeys.Add(MatchKey(mapping.mInputCode, mapping.mEvent));
    return mbMatchKeysValid = true;
}

void InputMapper::Unlink()
{
    if (mList == ListId::Active)
        sActive.Remove(this);
    else if (mList == ListId::Pending)
        sPending.Remove(this);
    mList = ListId::None;
}

void InputMapper::ReleaseFunctionRefs()
{
    for (EventMapping& mapping : mMappedEvents)
        mapping.ReleaseFunctionRef();
}

void InputMapper::Activate(bool on)
{
    // Only a real change goes on, which keeps the lock count at one per active mapper however
    // often this is called.
    if (on == mbActive)
        return;
    // Dropped in both directions, so a mapper switched on again finds the functions that now carry
    // its names.
    ReleaseFunctionRefs();
    mbActive = on;
    if (on) {
        if (mpHandleObjectInfo)
            mpHandleObjectInfo->ModifyLockCount(1);
        if (mList == ListId::Active)
            Unlink();
        // The mapper waits here until the next input step with input enabled moves it to the
        // active list; until then it receives no events.
        if (mList != ListId::Pending) {
            sPending.PushBack(this);
            mList = ListId::Pending;
        }
    } else {
        mHandlers.clear();
        if (mpHandleObjectInfo)
            mpHandleObjectInfo->ModifyLockCount(-1);
        // Clearing mList also tells ProcessFrame, if it is walking the active list, not to follow
        // this mapper's links.
        Unlink();
    }
}

void InputMapper::DeactivateAll()
{
    for (LinkedList<InputMapper, 0>* list : {&sActive, &sPending}) {
        // Starts from the head each time, because deactivating a mapper takes it out of the list
        // being walked.
        while (InputMapper* mapper = list->GetHead()) {
            mapper->Activate(false);
            mapper->Unlink();  // listed means active, but the walk must end even if not
        }
    }
}

void InputMapper::ClearAllHandlers()
{
    // The script state is about to close: the mappings' references die with it, and keeping them
    // would call whatever the next state files under the same numbers.
    for (LinkedList<InputMapper, 0>* list : {&sActive, &sPending}) {
        // The mappers stay active and listed; only what belongs to the script state goes.
        for (InputMapper* mapper = list->GetHead(); mapper != nullptr; mapper = mapper->next) {
            mapper->mHandlers.clear();
            mapper->ReleaseFunctionRefs();
        }
    }
}

// While there are handlers, events call their methods instead of global functions. Adding a known
// ref again changes nothing: the set keeps one, and Activate ignores a mapper already on.
void InputMapper::AddHandler(int ref)
{
    mHandlers.insert(ref);
    if (mHandlers.size() == 1)
        Activate(true);
}

void InputMapper::RemoveHandler(int ref)
{
    mHandlers.erase(ref);
    // Losing the last handler switches the mapper off, even if it was activated directly before
    // the handlers came.
    if (mHandlers.empty())
        Activate(false);
}

void InputMapper::AddEvent(int32_t code, int32_t type, const String& name, int32_t controllerOverride)
{
    EventMapping mapping;
    mapping.mInputCode = code;
    mapping.mEvent = type;
    mapping.mScriptFunction = name;
    mapping.mControllerIndexOverride = controllerOverride;
    const int before = mMappedEvents.GetSize();
    mMappedEvents.AppendElement(std::move(mapping));
    // The stamp moves only if the array really grew, as a failed append leaves every index as it
    // was.
    if (mMappedEvents.GetSize() != before)
        ++mLayoutStamp;
    mbMatchKeysValid = false;
}

void InputMapper::DeleteEvent(int index)
{
    if (!IsValidIndex(index))
        return;
    mMappedEvents[index].ReleaseFunctionRef();
    FunctionBase::ClearList(mMappedEvents[index].mNativeCallbacks);
    mMappedEvents.RemoveElement(index);
    // Tells a CallMapping in progress, whose script may have called this, that its index may now
    // name another mapping, so it skips the native callbacks.
    ++mLayoutStamp;
    mbMatchKeysValid = false;
}

void InputMapper::ClearEvents()
{
    if (mMappedEvents.GetSize() == 0)
        return;
    mMappedEvents.ClearElements();
    ++mLayoutStamp;
    mbMatchKeysValid = false;
}

void InputMapper::SetInput(int index, int32_t code)
{
    if (IsValidIndex(index)) {
        mMappedEvents[index].mInputCode = code;
        // The keys are stale but the stamp stays, since the index still names the same mapping.
        mbMatchKeysValid = false;
    }
}

void InputMapper::SetEvent(int index, int32_t type)
{
    if (IsValidIndex(index)) {
        mMappedEvents[index].mEvent = type;
        mbMatchKeysValid = false;
    }
}

// The override is not part of the match key, so the keys stay valid. With -1 the script gets the
// event's own controller.
void InputMapper::SetControllerOverride(int index, int32_t value)
{
    if (IsValidIndex(index))
        mMappedEvents[index].mControllerIndexOverride = value;
}

void InputMapper::SetCallback(int index, const String& name)
{
    if (!IsValidIndex(index))
        return;
    // Names written with their call parentheses ("OnFire()") lose them.
    const uint32_t paren = name.RFind('(');
    EventMapping& mapping = mMappedEvents[index];
    // The held reference belongs to the former name; at 0 the new one is looked up at the next
    // matching event. "OnFire()" has its parenthesis at 6, which leaves the six letters of
    // "OnFire".
    mapping.ReleaseFunctionRef();
    mapping.mScriptFunction = paren == String::npos ? name : name.Substr(0, paren);
}

// The mapping stores its own clone, so the caller keeps the function passed in.
void InputMapper::AddNativeCallback(int index, const Function1<RawEvent>& function)
{
    if (IsValidIndex(index))
        mMappedEvents[index].mNativeCallbacks.PushBack(CloneCallback(function));
}

// ---- Type operations ----

int InputMapper::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                         void* userData)
{
    // Serializing may replace the mappings without going through the setters, so the keys are
    // given up beforehand; at worst this costs one rebuild.
    static_cast<InputMapper*>(object)->mbMatchKeysValid = false;
    return Meta::MetaOperation_SerializeDefault(object, type, member, userData) == eMetaOp_Fail ? eMetaOp_Fail
                                                                                              : eMetaOp_Succeed;
}

int InputMapper::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    if (object != nullptr && userData != nullptr)
        static_cast<InputMapper*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

int InputMapper::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData)
{
    if (object == nullptr)
        return eMetaOp_Succeed;
    InputMapper& mapper = *static_cast<InputMapper*>(object);
    auto* entry = static_cast<HandleObjectInfo*>(userData);
    // An active mapper's lock goes with it to the new entry.
    if (mapper.mbActive && entry != mapper.mpHandleObjectInfo.Get()) {
        // The new entry is locked before the old one is unlocked. A null entry only gives the old
        // lock back.
        if (entry != nullptr)
            entry->ModifyLockCount(1);
        if (mapper.mpHandleObjectInfo)
            mapper.mpHandleObjectInfo->ModifyLockCount(-1);
    }
    // Replaced last, so the old entry is still held while its lock is taken off.
    mapper.mpHandleObjectInfo = entry;
    return eMetaOp_Succeed;
}
