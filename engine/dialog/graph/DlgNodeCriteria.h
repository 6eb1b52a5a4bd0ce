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

    // The criteria frozen for testing many nodes: the ids as a bit mask and the result of every
    // (used, met) pair worked out once. Answers as Test does while the criteria stay unchanged.
    class Snapshot {
    public:
        explicit Snapshot(const DlgNodeCriteria& criteria);
        bool Test(int typeID, int32_t typeFlags) const
        {
            const uint32_t slot = uint32_t(typeID);
            uint32_t hasID = slot < 64u ? uint32_t(mIDBits >> (slot & 63u)) & 1u : 0u;
            if (mOutsideIDs && slot >= 64u)
                hasID = mpCriteria->HasClassID(typeID) ? 1u : 0u;
            const int32_t common = mClassFlags & typeFlags;
            const uint32_t flagsMet = (uint32_t(common != 0) & mFlagsAny) | (uint32_t(common == mClassFlags) & mFlagsAll);
            const uint32_t met = (hasID & mUsesIDs) + (flagsMet & mUsesFlags);
            return ((mResultBits >> (mUsed * 3u + met)) & 1u) != 0;
        }

    private:
        const DlgNodeCriteria* mpCriteria;
        uint64_t mIDBits = 0;
        int32_t mClassFlags = 0;
        uint32_t mUsed = 0;
        uint32_t mUsesIDs = 0;
        uint32_t mUsesFlags = 0;
        uint32_t mFlagsAny = 0;
        uint32_t mFlagsAll = 0;
        uint32_t mResultBits = 0;  // bit used * 3 + met
        bool mOutsideIDs = false;  // ids the mask cannot hold are looked up in the set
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
