#pragma once
// Input maps: every key, button, wheel step, cursor move and roll-over becomes a raw event in one
// engine-wide queue; once a frame each queued event is offered to every active input mapper, and
// each mapping whose input code and event type match calls its script function (or the same-named
// method of each handler table) with an event table. A mapper is an "imap" resource; activation
// puts it in the pending list, which the next input step moves to the active list.
//
// Main thread only.

#include "app/input/AgentRef.h"
#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/FunctionBase.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/HandleObjectInfo.h"

#include <cstdint>

class Agent;
class MetaClassDescription;
struct MetaMemberDescription;
class PlatformInputMapper;
template <class T>
class Function1;
template <class T>
struct MetaType;

class InputMapper : public ListNode<InputMapper, 0> {
public:
    // The engine's own input codes; below 256 they are virtual-key codes.
    enum InputCode : int32_t {
        kButton0 = 512,
        kDPadUp = 524,
        kDPadDown = 525,
        kDPadRight = 526,
        kDPadLeft = 527,
        kMouseLeftButton = 768,
        kMouseRightButton = 769,
        kMouseMiddleButton = 770,
        kMouseXButton = 771,
        kMouseDoubleLeftButton = 772,
        kMouseMove = 784,
        kMouseRollover = 800,
        kMouseWheelUp = 801,
        kMouseWheelDown = 802,
        kLeftStickMove = 1024,
        kRightStickMove = 1025,
    };
    enum EventType : int32_t { kBegin = 0, kEnd = 1 };

    struct RawEvent {
        int32_t mKey = 0;
        int32_t mType = kBegin;
        float mX = 0.0f;
        float mY = 0.0f;
        int32_t mController = -1;
        // When not empty, only the listed mappers receive the event.
        DArray<InputMapper*> mIMAPFilter;
        AgentRef mAgent;

        bool Reaches(const InputMapper* mapper) const
        {
            return mIMAPFilter.IsEmpty() || mIMAPFilter.Contains(const_cast<InputMapper*>(mapper));
        }
    };

    struct EventMapping {
        EventMapping() = default;
        // A copy looks its function up again and has copies of the native callbacks.
        EventMapping(const EventMapping& other);
        EventMapping& operator=(const EventMapping& other);
        // A move takes the function reference and the callbacks along.
        EventMapping(EventMapping&& other) noexcept;
        EventMapping& operator=(EventMapping&& other) noexcept;
        ~EventMapping();

        void ReleaseFunctionRef();

        int32_t mInputCode = 0;
        int32_t mEvent = 0;
        String mScriptFunction;
        int32_t mFunctionRef = 0;  // 0 until looked up
        // Function1<RawEvent> only (AddNativeCallback), called after the script function.
        LinkedList<FunctionBase, 0> mNativeCallbacks;
        int32_t mControllerIndexOverride = -1;

    private:
        void CopyCallbacksFrom(const EventMapping& other);
        void TakeFrom(EventMapping& other);
    };

    InputMapper() = default;
    // A copy holds the name and the mappings; it is inactive, without handlers or cache entry.
    InputMapper(const InputMapper& other);
    InputMapper& operator=(const InputMapper&) = delete;
    ~InputMapper();

    // ---- The queue ----
    static void SetInputEnabled(bool enabled) { sbInputEnabled = enabled; }
    static bool IsInputEnabled() { return sbInputEnabled; }
    // Appends a raw event while input is enabled; a target limits it to that one mapper.
    static void QueueEvent(int32_t code, int32_t type, float x, float y, Agent* agent, int32_t controller,
                           InputMapper* target);
    static int GetQueuedEventCount();
    static const RawEvent& GetQueuedEvent(int index);
    static int GetQueueCapacity();
    // The input step of the frame: controller poll, pending mappers joined, roll-over, dispatch.
    static void ProcessFrame();
    static Agent* GetRolloverAgent() { return sRolloverAgent.Get(); }
    // The next input step finds the agent under the cursor afresh.
    static void ForgetRolloverAgent() { sRolloverAgent.Reset(); }
    // Frees the queue's storage and forgets the roll-over agent (the end of a run, and tests).
    static void ResetQueue();

    // ---- Activation and handlers ----
    void Activate(bool on);
    bool IsActive() const { return mbActive; }
    bool IsPending() const { return mList == ListId::Pending; }
    static void DeactivateAll();
    static void ClearAllHandlers();
    static const LinkedList<InputMapper, 0>& GetActiveList() { return sActive; }
    static const LinkedList<InputMapper, 0>& GetPendingList() { return sPending; }
    void AddHandler(int ref);
    void RemoveHandler(int ref);
    const Set<int>& GetHandlers() const { return mHandlers; }

    // ---- Mappings (an index outside 0..count-1 changes nothing) ----
    void AddEvent(int32_t code, int32_t type, const String& name, int32_t controllerOverride);
    void DeleteEvent(int index);
    // Every mapping goes (its function reference released), the storage stays.
    void ClearEvents();
    void SetInput(int index, int32_t code);
    void SetEvent(int index, int32_t type);
    void SetControllerOverride(int index, int32_t value);
    void SetCallback(int index, const String& name);
    void AddNativeCallback(int index, const Function1<RawEvent>& function);
    int GetEventCount() const { return mMappedEvents.GetSize(); }
    const DCArray<EventMapping>& GetMappedEvents() const { return mMappedEvents; }

    void HandleEvent(const RawEvent& event);

    static Ptr<PlatformInputMapper> GetPlatformInputMapper();

    // ---- Type operations ----
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription* type,
                                                 MetaMemberDescription* member, void* userData);
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleObjectInfo.Get(); }

    String mName;

private:
    friend struct MetaType<InputMapper>;
    enum class ListId : uint8_t { None, Active, Pending };

    bool IsValidIndex(int index) const { return index >= 0 && index < mMappedEvents.GetSize(); }
    void Unlink();
    void ReleaseFunctionRefs();
    // The first mapping from `from` on that answers the key; the mapping count when none does.
    int FindMapping(uint64_t wanted, int from);
    void CallMappings(const RawEvent& event, uint64_t wanted, int index);
    static void LockActiveForStep();
    static void UnlockStep();
    void CallMapping(int index, const RawEvent& event, Agent* agent);
    void CallByName(const String& written, bool placeholder, const RawEvent& event, Agent* agent, int controller);

    // Code and event type of each mapping side by side, which is what the event walk reads; made
    // again after any change to them.
    static uint64_t MatchKey(int32_t code, int32_t type) { return uint32_t(code) | uint64_t(uint32_t(type)) << 32; }
    bool RefreshMatchKeys();

    DCArray<EventMapping> mMappedEvents;
    DArray<uint64_t> mMatchKeys;
    bool mbMatchKeysValid = false;
    Set<int> mHandlers;
    bool mbActive = false;
    bool mbLockedByStep = false;
    ListId mList = ListId::None;
    // Changes whenever mappings come or go, so a walk can tell its index may now name another.
    uint32_t mLayoutStamp = 0;
    Ptr<HandleObjectInfo> mpHandleObjectInfo;

    static LinkedList<InputMapper, 0> sActive;
    static LinkedList<InputMapper, 0> sPending;
    static bool sbInputEnabled;
    static bool sbProcessing;
    static AgentRef sRolloverAgent;
};
