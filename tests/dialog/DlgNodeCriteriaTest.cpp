// Node criteria: the pass table over every node class, the class set, and the stored form with
// its enumerations read by name.
#include "DialogTest.h"

#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "meta/MetaOperations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Checks which node classes a set of criteria lets through, by building criteria from plain values
// and running them over a table of class ids and flags. Each table case is answered by the
// criteria, by a snapshot built from them and by the snapshot's counting call, and the answers
// must agree. The other tests cover ids far outside the table, real nodes and null, clearing, and
// the stored form.
class DlgNodeCriteriaTest : public DialogTest {};

// Flags overlap between classes, so one bit picks a group: 0x10 is set in both 0x51 and 0x54 and
// selects exchange and text, which only their ids tell apart.
struct NodeClass {
    const char* name;
    int id;
    int32_t flags;
};

// Type id and type flags of every node class.
constexpr NodeClass kClasses[] = {
    {"choices", 1, 0x61}, {"conditional", 2, 0x62}, {"chore", 3, 0x1},  {"exchange", 4, 0x51},
    {"exit", 5, 0x1},     {"idle", 6, 0x1},         {"jump", 7, 0x2},   {"logic", 8, 0x1},
    {"script", 9, 0x1},   {"sequence", 10, 0x62},   {"start", 11, 0x42}, {"text", 12, 0x54},
    {"wait", 13, 0x1},    {"notes", 14, 0x8},
};

// Cases fill this in with designated initializers, which C++ accepts only in declaration order, so
// reordering the fields breaks the case table. The settings are plain int32_t so that a case can
// hold a number outside the enumerations, such as 7 or 9.
struct CriteriaSetup {
    int32_t test = DlgNodeCriteria::eRequired;
    int32_t flagsThreshold = DlgNodeCriteria::eAny;
    int32_t criteriaThreshold = DlgNodeCriteria::eAny;
    int32_t defaultResult = DlgNodeCriteria::eDefaultToNotPass;
    // Zero flags and an empty id list each leave that criterion out of use: with only id 13 given,
    // wait alone passes, whatever flags the other classes have.
    int32_t classFlags = 0;
    std::vector<int> ids = {};
};

DlgNodeCriteria Make(const CriteriaSetup& s)
{
    DlgNodeCriteria c;
    c.mTestType.mVal = s.test;
    c.mFlagsThreshold.mVal = s.flagsThreshold;
    c.mCriteriaThreshold.mVal = s.criteriaThreshold;
    c.mDefaultResult.mVal = s.defaultResult;
    c.mClassFlags = Flags(s.classFlags);
    for (int id : s.ids)
        c.AddClassID(id);
    return c;
}

TEST_F(DlgNodeCriteriaTest, TestOverEveryNodeClass)
{
    using C = DlgNodeCriteria;
    struct Case {
        const char* name;
        CriteriaSetup setup;
        // Names must stand in the order of kClasses, because the test joins them in that order and
        // compares the whole string. A class added to the table has to be added to each list it
        // passes.
        const char* passing;  // the classes that pass, as their names joined by spaces
    };
    const char* all = "choices conditional chore exchange exit idle jump logic script sequence start text wait notes";
    // With id 4 and flags 0x10, exchange (4, 0x51) meets both criteria and text (12, 0x54) only
    // the flags: under eRequired, eAny passes both and eAll exchange alone, while eForbidden with
    // eAll rejects exchange alone. For flags 0x62, start (0x42) has two of the three bits and so
    // passes under eAny but not eAll. The default result decides when no criterion is in use, yet
    // an unknown test type fails even with a default of pass.
    const Case cases[] = {
        {"defaults fail every node", {}, ""},
        {"default to pass passes every node", {.defaultResult = C::eDefaultToPass}, all},
        {"id and flags, all of them", {.criteriaThreshold = C::eAll, .classFlags = 0x10, .ids = {4}}, "exchange"},
        {"id and flags, any of them", {.classFlags = 0x10, .ids = {4}}, "exchange text"},
        {"forbidden wait", {.test = C::eForbidden, .defaultResult = C::eDefaultToPass, .ids = {13}},
         "choices conditional chore exchange exit idle jump logic script sequence start text notes"},
        {"flags 0x62 all", {.flagsThreshold = C::eAll, .classFlags = 0x62}, "conditional sequence"},
        {"flags 0x62 any", {.classFlags = 0x62}, "choices conditional exchange jump sequence start text"},
        {"unknown flags threshold never meets", {.flagsThreshold = 7, .classFlags = 0x1}, ""},
        {"required, pass, all: one of two met fails",
         {.criteriaThreshold = C::eAll, .defaultResult = C::eDefaultToPass, .classFlags = 0x10, .ids = {4}},
         "exchange"},
        {"required, pass, unknown threshold passes",
         {.criteriaThreshold = 9, .defaultResult = C::eDefaultToPass, .ids = {4}}, all},
        {"required, not pass, unknown threshold fails", {.criteriaThreshold = 9, .ids = {4}}, ""},
        {"forbidden, pass, all", {.test = C::eForbidden, .criteriaThreshold = C::eAll,
                                  .defaultResult = C::eDefaultToPass, .classFlags = 0x10, .ids = {4}},
         "choices conditional chore exit idle jump logic script sequence start text wait notes"},
        {"forbidden, not pass, any", {.test = C::eForbidden, .classFlags = 0x40},
         "chore exit idle jump logic script wait notes"},
        {"forbidden, not pass, nothing in use", {.test = C::eForbidden}, ""},
        {"forbidden, not pass, all", {.test = C::eForbidden, .criteriaThreshold = C::eAll, .classFlags = 0x10,
                                      .ids = {4}},
         "choices conditional chore exit idle jump logic script sequence start text wait notes"},
        {"unknown test type fails", {.test = 3, .defaultResult = C::eDefaultToPass}, ""},
        {"unknown default result fails", {.defaultResult = 0, .ids = {4}}, ""},
        {"downstream wait only", {.ids = {13}}, "wait"},
    };
    for (const Case& c : cases) {
        const DlgNodeCriteria criteria = Make(c.setup);
        std::string passed;
        for (const NodeClass& k : kClasses) {
            if (criteria.Test(k.id, k.flags))
                passed += passed.empty() ? k.name : std::string(" ") + k.name;
        }
        EXPECT_EQ(passed, c.passing) << c.name;
        // A snapshot answers as the criteria do, ids beyond its mask included.
        const DlgNodeCriteria::Snapshot snapshot(criteria);
        for (const NodeClass& k : kClasses)
            EXPECT_EQ(snapshot.Test(k.id, k.flags), criteria.Test(k.id, k.flags)) << c.name << " " << k.name;
        // These ids lie around 32 and 64, where a shift count outgrows a machine word, and far
        // outside. The criteria themselves supply the expected answer, so no list is needed.
        for (int id : {-1, 0, 31, 32, 63, 64, 1000})
            EXPECT_EQ(snapshot.Test(id, 0x10), criteria.Test(id, 0x10)) << c.name << " id " << id;
        // Counted in one pass, the same classes pass.
        std::vector<int32_t> ids, flags;
        for (const NodeClass& k : kClasses) {
            ids.push_back(k.id);
            flags.push_back(k.flags);
        }
        // Names are joined by single spaces, so "exchange text" has one space and counts as 2. The
        // empty string needs its own branch, since it would otherwise count as 1.
        const int expected = passed.empty() ? 0 : int(std::count(passed.begin(), passed.end(), ' ')) + 1;
        EXPECT_EQ(snapshot.CountPassing(ids.data(), flags.data(), int(ids.size())), expected) << c.name;
    }
}

TEST_F(DlgNodeCriteriaTest, SnapshotsSeeIDsBeyondTheirMask)
{
    DlgNodeCriteria criteria;
    criteria.AddClassID(1000);
    criteria.AddClassID(-5);
    const DlgNodeCriteria::Snapshot snapshot(criteria);
    EXPECT_TRUE(snapshot.Test(1000, 0));
    EXPECT_TRUE(snapshot.Test(-5, 0));
    EXPECT_FALSE(snapshot.Test(4, 0x51));
    const int32_t ids[] = {1000, 4, -5, 32};
    const int32_t flags[] = {0, 0x51, 0, 0};
    // Ids 1000 and -5 were added and count; 4 and 32 were not, and the flags 0x51 do not help 4
    // because no class flags are set.
    EXPECT_EQ(snapshot.CountPassing(ids, flags, 4), 2);
    EXPECT_EQ(snapshot.CountPassing(ids, flags, 0), 0);
    // A null id array counts as nothing passing, even with a count of 4.
    EXPECT_EQ(snapshot.CountPassing(nullptr, flags, 4), 0);
}

TEST_F(DlgNodeCriteriaTest, RealNodesAreTestedByTheirClassAndANullNodeFails)
{
    CriteriaSetup s;
    s.criteriaThreshold = DlgNodeCriteria::eAll;
    s.classFlags = 0x10;
    s.ids = {4};
    DlgNodeCriteria criteria = Make(s);
    DlgNodeExchange exchange;
    DlgNodeText text;
    EXPECT_TRUE(criteria.Test(&exchange));
    // Text carries the 0x10 flag but has id 12, so it meets one criterion of two and fails until
    // the threshold becomes eAny.
    EXPECT_FALSE(criteria.Test(&text));
    EXPECT_FALSE(criteria.Test(nullptr));
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAny;
    EXPECT_TRUE(criteria.Test(&text));
    EXPECT_FALSE(criteria.Test(nullptr));
    criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToPass;
    // Null must not fall back on the default result, so it is tried again with the default set to
    // pass.
    EXPECT_FALSE(criteria.Test(nullptr));
}

TEST_F(DlgNodeCriteriaTest, ClearClassesKeepsTheSettings)
{
    CriteriaSetup s;
    s.test = DlgNodeCriteria::eForbidden;
    s.criteriaThreshold = DlgNodeCriteria::eAll;
    s.classFlags = 0x62;
    s.ids = {4, 13, 4};
    DlgNodeCriteria criteria = Make(s);
    // Id 4 is given twice and kept once, which leaves 4 and 13.
    EXPECT_EQ(criteria.mClassIDs.size(), 2u);
    EXPECT_TRUE(criteria.HasClassID(13));
    EXPECT_FALSE(criteria.HasClassID(12));
    criteria.ClearClasses();
    EXPECT_TRUE(criteria.mClassIDs.empty());
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0);
    EXPECT_EQ(criteria.mTestType.mVal, DlgNodeCriteria::eForbidden);
    EXPECT_EQ(criteria.mCriteriaThreshold.mVal, DlgNodeCriteria::eAll);
    EXPECT_EQ(criteria.mDefaultResult.mVal, DlgNodeCriteria::eDefaultToNotPass);
}

TEST_F(DlgNodeCriteriaTest, StoredFormRoundTripsAndEnumerationsReadByName)
{
    CriteriaSetup s;
    s.test = DlgNodeCriteria::eForbidden;
    s.flagsThreshold = DlgNodeCriteria::eAll;
    s.defaultResult = DlgNodeCriteria::eDefaultToPass;
    s.classFlags = 0x10;
    s.ids = {4, 12};
    DlgNodeCriteria criteria = Make(s);
    const Bytes bytes = Write(criteria);
    ASSERT_FALSE(bytes.empty());
    DlgNodeCriteria back;
    ASSERT_TRUE(Read(bytes, back));
    // Comparing the bytes of a second write also covers what is not checked by name below, such as
    // mCriteriaThreshold.
    EXPECT_EQ(Write(back), bytes);
    EXPECT_EQ(back.mTestType.mVal, DlgNodeCriteria::eForbidden);
    EXPECT_EQ(back.mFlagsThreshold.mVal, DlgNodeCriteria::eAll);
    EXPECT_EQ(back.mDefaultResult.mVal, DlgNodeCriteria::eDefaultToPass);
    EXPECT_EQ(back.mClassFlags.mFlags, 0x10);
    EXPECT_TRUE(back.HasClassID(4) && back.HasClassID(12));

    struct Name {
        MetaClassDescription* type;
        const char* text;
        int32_t value;
    };
    const Name names[] = {
        {GetMetaClassDescription<DlgNodeCriteria::EnumTestT>(), "eForbidden", 2},
        {GetMetaClassDescription<DlgNodeCriteria::EnumThresholdT>(), "eAll", 2},
        {GetMetaClassDescription<DlgNodeCriteria::EnumDefaultResultT>(), "eDefaultToPass", 1},
    };
    for (const Name& n : names) {
        // One EnumTestT serves as storage for all three enumerations, and the description passed
        // along decides which names are read. This relies on the three types keeping mVal in the
        // same place.
        DlgNodeCriteria::EnumTestT value{};
        // None of the names stands for 0, so a conversion that reports success without storing a
        // value is caught.
        value.mVal = 0;
        String text(n.text);
        EXPECT_EQ(Meta::PerformOperation(&value, n.type, nullptr, eMetaOp_FromString, &text), eMetaOp_Succeed)
            << n.text;
        EXPECT_EQ(value.mVal, n.value) << n.text;
        String out;
        EXPECT_EQ(Meta::PerformOperation(&value, n.type, nullptr, eMetaOp_ToString, &out), eMetaOp_Succeed);
        EXPECT_EQ(std::string(out.CStr()), n.text);
    }
}

} // namespace
