#pragma once
// A filter over node classes by type id and type flags: which nodes a search or a sequence may
// take. Plain values; the enumerations read and write by name as well as by number.

#include "foundation/Flags.h"
#include "foundation/Set.h"
#include "meta/MetaEnum.h"

#include <cstdint>
#include <functional>

class DlgNode;

class DlgNodeCriteria {
public:
    enum { eRequired = 1, eForbidden = 2 };
    enum { eAny = 1, eAll = 2 };
    enum { eDefaultToPass = 1, eDefaultToNotPass = 2 };

    struct EnumTestT : EnumBase {
        int32_t mVal;
    };
    struct EnumThresholdT : EnumBase {
        int32_t mVal;
    };
    struct EnumDefaultResultT : EnumBase {
        int32_t mVal;
    };

    DlgNodeCriteria();

    void AddClassID(int typeID) { mClassIDs.insert(typeID); }
    // The test type, thresholds and default result stay.
    void ClearClasses();
    bool HasClassID(int typeID) const { return mClassIDs.find(typeID) != mClassIDs.end(); }

    // A null node fails.
    bool Test(DlgNode* node) const;
    // The same test over a node's type id and flags, for callers that hold them already.
    bool Test(int typeID, int32_t typeFlags) const;
    // Empties ids, then adds the type id of every registered node class whose prototype passes.
    void CollectMatchingClassIDs(Set<int, std::less<int>>& ids) const;

    // The criteria frozen for testing many nodes: the outcome for every type id the mask holds
    // and both answers of the flags criterion, worked out once. Answers as Test does while the
    // criteria stay unchanged.
    class Snapshot {
    public:
        explicit Snapshot(const DlgNodeCriteria& criteria);
        bool Test(int typeID, int32_t typeFlags) const
        {
            if (mOutsideIDs)
                return mpCriteria->Test(typeID, typeFlags);
            const int32_t common = typeFlags & mClassFlags;
            const uint32_t flagsMet = mFlagsMode == kFlagsAny ? common != 0 : mFlagsMode == kFlagsAll ? common == mClassFlags : 0;
            return mPass[Slot(typeID)][flagsMet] != 0;
        }
        // How many of the (type id, type flags) pairs pass, in one pass without branches.
        int CountPassing(const int32_t* typeIDs, const int32_t* typeFlags, int count) const;

    private:
        static constexpr uint32_t kSlots = 32;  // type ids 0..31; every other id shares the last row
        enum FlagsMode : uint8_t { kFlagsNever, kFlagsAny, kFlagsAll };

        static uint32_t Slot(int typeID)
        {
            const uint32_t slot = uint32_t(typeID);
            return slot < kSlots ? slot : kSlots;
        }
        template <FlagsMode Mode>
        int CountWith(const int32_t* typeIDs, const int32_t* typeFlags, int count) const;

        const DlgNodeCriteria* mpCriteria;
        int32_t mClassFlags = 0;
        FlagsMode mFlagsMode = kFlagsNever;
        bool mOutsideIDs = false;  // ids the table cannot hold: every test asks the criteria
        uint8_t mPass[kSlots + 1][2] = {};
    };

    EnumTestT mTestType;
    EnumThresholdT mFlagsThreshold;
    EnumThresholdT mCriteriaThreshold;
    EnumDefaultResultT mDefaultResult;
    Flags mClassFlags;
    Set<int, std::less<int>> mClassIDs;

private:
    // The pass table: the outcome for the criteria in use and those met.
    bool Result(int used, int met) const;
};

template <>
struct MetaType<DlgNodeCriteria::EnumTestT> : MetaEnumWrapperType<DlgNodeCriteria::EnumTestT> {
    static const char* TypeInfoName() { return "struct DlgNodeCriteria::EnumTestT"; }
    static constexpr MetaEnumValue kValues[] = {{"eRequired", 1}, {"eForbidden", 2}};
};

template <>
struct MetaType<DlgNodeCriteria::EnumThresholdT> : MetaEnumWrapperType<DlgNodeCriteria::EnumThresholdT> {
    static const char* TypeInfoName() { return "struct DlgNodeCriteria::EnumThresholdT"; }
    static constexpr MetaEnumValue kValues[] = {{"eAny", 1}, {"eAll", 2}};
};

template <>
struct MetaType<DlgNodeCriteria::EnumDefaultResultT> : MetaEnumWrapperType<DlgNodeCriteria::EnumDefaultResultT> {
    static const char* TypeInfoName() { return "struct DlgNodeCriteria::EnumDefaultResultT"; }
    static constexpr MetaEnumValue kValues[] = {{"eDefaultToPass", 1}, {"eDefaultToNotPass", 2}};
};

template <>
struct MetaType<DlgNodeCriteria> {
    static const char* TypeInfoName() { return "class DlgNodeCriteria"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
