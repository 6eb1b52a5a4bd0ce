#pragma once
// Meta operations: functions a type supplies for one generic job, keyed by a small id. Each
// description keeps a list of them; a type without a function for an id gets the generic default.

#include "foundation/String.h"

#include <cstdint>
#include <functional>

class MetaClassDescription;
struct MetaMemberDescription;

// Results: 0 failed, 1 done, 2 nothing to do. Callers count 1 and 2 alike as success.
enum MetaOpResult : int {
    eMetaOp_Fail = 0,
    eMetaOp_Succeed = 1,
    eMetaOp_NothingDone = 2,
};

// (object, its description, the member through which it was reached or null, user data).
using MetaOperation = int (*)(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                              void* userData);

enum MetaOperationId : int32_t {
    eMetaOp_SetHandleObjectInfo = 0,
    eMetaOp_AddToChoreInst = 3,
    eMetaOp_ConvertFrom = 6,
    eMetaOp_CreateAnimMixer = 7,
    eMetaOp_Equivalence = 9,
    eMetaOp_FromString = 10,
    eMetaOp_GetLength = 11,
    eMetaOp_Interpolate = 12,
    eMetaOp_LoadDependentResources = 13,
    eMetaOp_Op14 = 14,  // int and float answer 1; no caller asks for it
    eMetaOp_ObjectState = 15,
    eMetaOp_ScriptLock = 18,
    eMetaOp_ScriptUnlock = 19,
    eMetaOp_Serialize = 20,
    eMetaOp_SerializedVersionInfo = 21,
    eMetaOp_SetObjectName = 22,
    eMetaOp_ToString = 23,
    eMetaOp_GetObjectName = 24,
    eMetaOp_Load = 25,
    eMetaOp_Unlock = 26,
    eMetaOp_Lock = 27,
    eMetaOp_CollectTyped = 28,
    // Dialog-graph work passed on to every member by default.
    eMetaOp_Op31 = 31,
    eMetaOp_Op32 = 32,
    eMetaOp_Op33 = 33,
    // A Set<String> of the resource names an object refers to.
    eMetaOp_CollectResourceNames = 37,
};

// One node of a description's operation list; nodes are static records of the registering code.
struct MetaOperationDescription {
    int32_t mId = 0;
    MetaOperation mpOpFn = nullptr;
    MetaOperationDescription* mpNext = nullptr;
};

// User data of the operations that take a record.

// 6 ConvertFrom: the source the object is converted from.
struct MetaConvertFromInfo {
    const void* mpFromObject = nullptr;
    MetaClassDescription* mpFromObjDescription = nullptr;
};

// 9 Equivalence: the answer and the object compared with.
struct MetaEquivalence {
    bool mbEqual = false;
    const void* mpOther = nullptr;
};

// 12 Interpolate: t = 0 keeps the value, 1 gives the target.
struct MetaInterpolate {
    float mT = 0.0f;
    const void* mpTarget = nullptr;
};

// 15 ObjectState: a running CRC-32 of the object's state.
struct MetaObjectState {
    uint32_t mChecksum = 0;
    bool mbPrint = false;
};

// 25 Load: the file to load, whether it was read, and the object made.
struct MetaLoadInfo {
    String mName;
    bool mbLoaded = false;
    void* mpObject = nullptr;
};

template <class T, class Less>
class Set;

// 28 CollectTyped: the addresses of every sub-object of the wanted type.
struct MetaCollectTyped {
    Set<void*, std::less<void*>>* mpObjects = nullptr;
    MetaClassDescription* mpWanted = nullptr;
    int32_t mWord = 0;
};
