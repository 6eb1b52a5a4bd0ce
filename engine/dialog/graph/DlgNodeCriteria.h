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

    EnumTestT mTestType;
    EnumThresholdT mFlagsThreshold;
    EnumThresholdT mCriteriaThreshold;
    EnumDefaultResultT mDefaultResult;
    Flags mClassFlags;
    Set<int, std::less<int>> mClassIDs;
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
