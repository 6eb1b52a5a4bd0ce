/*
 * Drives Meta::PerformOperation and the default operations behind it with small types that are
 * described by hand. A MetaType specialization builds a type's static members or operation
 * records, and a test then passes an object, its description and a data record, and checks the
 * result code, the record and the console text. Some types hold a counter that an installed
 * function raises through the object pointer, which shows the members a walk has visited.
 * Descriptions are shared by the tests, so an operation installed in one of them is still there
 * for those that run later.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Crc.h"
#include "foundation/DCArray.h"
#include "foundation/Set.h"

#include <gtest/gtest.h>

#include <vector>

using namespace metatest;

namespace {

// Members whose types answer a test operation with a fixed result, counting the calls.
struct Answer0 {
    // The counter is the first field, so a pointer to the object is also a pointer to the counter,
    // as CountingOp needs.
    int mCalls = 0;
};
struct Answer1 {
    int mCalls = 0;
};
struct Answer2 {
    int mCalls = 0;
};
struct Mixed {
    Answer2 a;
    // The zero answer stands in the middle: a walk that stopped at the first failure would leave c
    // uncounted.
    Answer0 b;
    Answer1 c;
};
// Both members answer with a non-zero result, the case in which the walk over the members returns
// true.
struct Quiet {
    Answer2 a;
    Answer2 b;
};

// The answer types have a function for this id, while Plain and its members have none, which
// brings in the fallback.
constexpr int32_t kTestOp = 37;

// Reads the object as an int, adds one to it and returns kResult. This holds just for types with
// an int counter at offset 0, so a type that gets this function must keep its counter as the first
// field.
template <int kResult>
int CountingOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++*static_cast<int*>(object);
    return kResult;
}

struct Plain {
    int mA = 0;
    float mB = 0;
    // Described with MemberFlag_NotInObjectState, so the checksum passes over it although it is a
    // member like the others.
    int mSkipped = 0;
    String mText;
};

// Puts a number between two nested objects, so a walk has to go down into mFirst, come back for
// mNumber and go down again into mSecond.
struct Outer {
    Plain mFirst;
    int mNumber = 0;
    Plain mSecond;
};

// Its description has a name but no members and no operations, so what is performed on it reaches
// the defaults.
struct Unequal {
    int mValue = 0;
};

// A member whose type folds nothing and fails the checksum, and one whose type is walked until it
// gets an operation of its own.
struct FailingState {
    int mCalls = 0;
};
struct LateState {
    int mCalls = 0;
};
struct WithLeaves {
    Plain mPlain;
    FailingState mFailing;
    LateState mLate;
    // Stands after the failing member, so its value in the checksum shows that the walk went on
    // after the failure.
    int mAfter = 0;
};

} // namespace

// Describes Type with one function for kTestOp that counts the call and returns Result. The
// operation record is a static inside the function, so its address stays valid after
// InitMetaDescription has returned, and each type gets its own record.
#define ANSWER_TYPE(Type, Result, Name)                                                                  \
    template <>                                                                                          \
    struct MetaType<Type> {                                                                              \
        static const char* TypeInfoName() { return Name; }                                               \
        static void InitMetaDescription(MetaClassDescription& d)                                         \
        {                                                                                                \
            static MetaOperationDescription op{kTestOp, &CountingOp<Result>, nullptr};                   \
            d.InstallSpecializedMetaOperation(&op);                                                      \
        }                                                                                                \
    };
ANSWER_TYPE(Answer0, 0, "struct OpAnswer0")
ANSWER_TYPE(Answer1, 1, "struct OpAnswer1")
ANSWER_TYPE(Answer2, 2, "struct OpAnswer2")
#undef ANSWER_TYPE

template <>
struct MetaType<Mixed> {
    static const char* TypeInfoName() { return "struct OpMixed"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The members are static because the description refers to them after this function has
        // returned.
        static MetaMemberDescription a, b, c;
        InitMember(a, "a", offsetof(Mixed, a), 0, &GetMetaClassDescription<Answer2>);
        InitMember(b, "b", offsetof(Mixed, b), 0, &GetMetaClassDescription<Answer0>);
        InitMember(c, "c", offsetof(Mixed, c), 0, &GetMetaClassDescription<Answer1>);
        d.AddMember(&a);
        d.AddMember(&b);
        d.AddMember(&c);
    }
};
template <>
struct MetaType<Quiet> {
    static const char* TypeInfoName() { return "struct OpQuiet"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription a, b;
        InitMember(a, "a", offsetof(Quiet, a), 0, &GetMetaClassDescription<Answer2>);
        InitMember(b, "b", offsetof(Quiet, b), 0, &GetMetaClassDescription<Answer2>);
        d.AddMember(&a);
        d.AddMember(&b);
    }
};
template <>
struct MetaType<Plain> {
    static const char* TypeInfoName() { return "class OpPlain"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription a, b, skipped, text;
        InitMember(a, "mA", offsetof(Plain, mA), 0, &GetMetaClassDescription<int>);
        InitMember(b, "mB", offsetof(Plain, mB), 0, &GetMetaClassDescription<float>);
        InitMember(skipped, "mSkipped", offsetof(Plain, mSkipped), MemberFlag_NotInObjectState,
                  &GetMetaClassDescription<int>);
        InitMember(text, "mText", offsetof(Plain, mText), 0, &GetMetaClassDescription<String>);
        // The order of the AddMember calls is the order of the walk. The checksum test folds mA,
        // mB and the text in this order, so moving a call changes the expected value.
        d.AddMember(&a);
        d.AddMember(&b);
        d.AddMember(&skipped);
        d.AddMember(&text);
    }
};
template <>
struct MetaType<Outer> {
    static const char* TypeInfoName() { return "class OpOuter"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription first, number, second;
        InitMember(first, "mFirst", offsetof(Outer, mFirst), 0, &GetMetaClassDescription<Plain>);
        InitMember(number, "mNumber", offsetof(Outer, mNumber), 0, &GetMetaClassDescription<int>);
        InitMember(second, "mSecond", offsetof(Outer, mSecond), 0, &GetMetaClassDescription<Plain>);
        d.AddMember(&first);
        d.AddMember(&number);
        d.AddMember(&second);
    }
};
template <>
struct MetaType<FailingState> {
    static const char* TypeInfoName() { return "struct OpFailingState"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Answers the checksum with 0 and leaves the state untouched, so this member fails and
        // adds nothing to the checksum.
        static MetaOperationDescription op{eMetaOp_ObjectState, &CountingOp<0>, nullptr};
        d.InstallSpecializedMetaOperation(&op);
    }
};
template <>
struct MetaType<LateState> {
    static const char* TypeInfoName() { return "struct OpLateState"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription calls;
        // The counter is described as an int, so the four bytes of mCalls are folded as long as
        // LateState has no function of its own for the checksum.
        InitMember(calls, "mCalls", offsetof(LateState, mCalls), 0, &GetMetaClassDescription<int>);
        d.AddMember(&calls);
    }
};
template <>
struct MetaType<WithLeaves> {
    static const char* TypeInfoName() { return "struct OpWithLeaves"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription plain, failing, late, after;
        InitMember(plain, "mPlain", offsetof(WithLeaves, mPlain), 0, &GetMetaClassDescription<Plain>);
        InitMember(failing, "mFailing", offsetof(WithLeaves, mFailing), 0, &GetMetaClassDescription<FailingState>);
        InitMember(late, "mLate", offsetof(WithLeaves, mLate), 0, &GetMetaClassDescription<LateState>);
        InitMember(after, "mAfter", offsetof(WithLeaves, mAfter), 0, &GetMetaClassDescription<int>);
        d.AddMember(&plain);
        d.AddMember(&failing);
        d.AddMember(&late);
        d.AddMember(&after);
    }
};
template <>
struct MetaType<Unequal> {
    static const char* TypeInfoName() { return "class OpUnequal"; }
};

namespace {

TEST(MetaOperations, TheFirstInstalledFunctionForAnIdStays)
{
    MetaClassDescription x, y;
    MetaOperationDescription first{kTestOp, &Meta::MetaOperation_Return1, nullptr};
    MetaOperationDescription second{kTestOp, &Meta::MetaOperation_Return2, nullptr};
    MetaOperationDescription other{kTestOp + 1, &Meta::MetaOperation_Return0, nullptr};
    // second goes onto y before x gets first: on x, first still arrives first.
    y.InstallSpecializedMetaOperation(&second);
    x.InstallSpecializedMetaOperation(&first);
    x.InstallSpecializedMetaOperation(&other);
    // Comes last, for an id that x already has. Had it replaced the earlier record, the lookup
    // below would give Return0 in place of Return1.
    MetaOperationDescription again{kTestOp, &Meta::MetaOperation_Return0, nullptr};
    x.InstallSpecializedMetaOperation(&again);
    EXPECT_EQ(x.GetOperationSpecialization(kTestOp), &Meta::MetaOperation_Return1);
    EXPECT_EQ(y.GetOperationSpecialization(kTestOp), &Meta::MetaOperation_Return2);
    EXPECT_EQ(x.GetOperationSpecialization(kTestOp + 1), &Meta::MetaOperation_Return0);
    EXPECT_EQ(x.GetOperationSpecialization(kTestOp + 2), nullptr);

    // A node without a function counts as no node: the default runs.
    MetaClassDescription z;
    MetaOperationDescription empty{eMetaOp_GetObjectName, nullptr, nullptr};
    z.InstallSpecializedMetaOperation(&empty);
    String name;
    // The default writes a name and still answers eMetaOp_Fail, so the result does not tell
    // whether name was filled. It copes with a null object and with z, which has not been
    // initialized.
    EXPECT_EQ(Meta::PerformOperation(nullptr, &z, nullptr, eMetaOp_GetObjectName, &name), eMetaOp_Fail);
    EXPECT_EQ(name, "Zarn Object");
}

TEST(MetaOperations, ConstantDefaultsAnswerAsTheirIdsSay)
{
    // Unequal installs nothing, so each id in the table is answered by its default: the first
    // seven with 2, the last three with 0.
    MetaClassDescription* bare = GetMetaClassDescription<Unequal>();
    const struct {
        int32_t id;
        int result;
    } cases[] = {
        {eMetaOp_SetHandleObjectInfo, 2}, {eMetaOp_LoadDependentResources, 2}, {eMetaOp_ScriptLock, 2},
        {eMetaOp_ScriptUnlock, 2},        {eMetaOp_SetObjectName, 2},          {eMetaOp_Unlock, 2},
        {eMetaOp_Lock, 2},                {eMetaOp_AddToChoreInst, 0},         {eMetaOp_CreateAnimMixer, 0},
        {eMetaOp_FromString, 0},
    };
    Unequal object;
    String text;
    for (const auto& c : cases)
        EXPECT_EQ(Meta::PerformOperation(&object, bare, nullptr, c.id, &text), c.result) << c.id;
}

TEST(MetaOperations, ApplyToMembersVisitsEveryMemberAndFailsOnAnyZero)
{
    Mixed mixed;
    // The members answer 2, 0 and 1. The one 0 makes the whole result false, yet the counters add
    // up to 3, so c was called after b had failed.
    EXPECT_FALSE(Meta::ApplyOperationToMembers(&mixed, GetMetaClassDescription<Mixed>(), nullptr, kTestOp, nullptr, nullptr));
    EXPECT_EQ(mixed.a.mCalls + mixed.b.mCalls + mixed.c.mCalls, 3);
    Quiet quiet;
    EXPECT_TRUE(Meta::ApplyOperationToMembers(&quiet, GetMetaClassDescription<Quiet>(), nullptr, kTestOp, nullptr, nullptr));
    EXPECT_EQ(quiet.a.mCalls + quiet.b.mCalls, 2);
    // Members without a function take the fallback, or count as nothing done.
    Plain plain;
    EXPECT_TRUE(Meta::ApplyOperationToMembers(&plain, GetMetaClassDescription<Plain>(), nullptr, kTestOp, nullptr, nullptr));
    // The same walk now fails because the fallback returns 0 for the members. With a null fallback
    // above, a member without a function did not count as a failure.
    EXPECT_FALSE(Meta::ApplyOperationToMembers(&plain, GetMetaClassDescription<Plain>(), nullptr, kTestOp,
                                               &Meta::MetaOperation_Return0, nullptr));
}

TEST(MetaOperations, ObjectStateChecksumsMembersInOrderAndCanPrintEachStep)
{
    Outer outer;
    outer.mFirst = {1, 2.5f, 99, String("ab")};
    outer.mNumber = -4;
    outer.mSecond = {3, 0.0f, 77, String()};
    uint32_t expected = 0;
    // Builds the expected value by hand. Each call feeds the checksum so far into the next one, so
    // the calls below must stand in member order.
    auto fold = [&](const void* p, uint32_t n) { expected = CRC32(expected, p, n); };
    fold(&outer.mFirst.mA, 4);
    fold(&outer.mFirst.mB, 4);
    // A text is folded as its characters alone, here two bytes, without a length or an end mark.
    fold("ab", 2);
    fold(&outer.mNumber, 4);
    fold(&outer.mSecond.mA, 4);
    // The last fold: mSecond.mText is empty and adds no bytes, so no call stands for it.
    fold(&outer.mSecond.mB, 4);

    ConsoleCapture console;
    // Starts from checksum 0 with printing switched on.
    MetaObjectState state{0, true};
    EXPECT_EQ(Meta::PerformOperation(&outer, GetMetaClassDescription<Outer>(), nullptr, eMetaOp_ObjectState, &state),
              eMetaOp_Succeed);
    EXPECT_EQ(state.mChecksum, expected);
    // mSkipped takes no part: changing it changes nothing.
    outer.mFirst.mSkipped = 5;
    // The console is still capturing, so the six lines counted below also show that a state left
    // at its defaults prints nothing.
    MetaObjectState again;
    Meta::PerformOperation(&outer, GetMetaClassDescription<Outer>(), nullptr, eMetaOp_ObjectState, &again);
    EXPECT_EQ(again.mChecksum, expected);

    std::vector<std::string> texts;
    for (const auto& line : console.Lines())
        texts.push_back(line.text);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "State");
    // The printed values are running totals: this line holds the checksum after mFirst alone, the
    // last line the complete one. The type is printed without the word class in front, and a
    // member's name follows after a colon.
    EXPECT_EQ(texts[2], "State after - OpPlain:mFirst - " + std::to_string(CRC32(CRC32(CRC32(0, &outer.mFirst.mA, 4), &outer.mFirst.mB, 4), "ab", 2)));
    EXPECT_EQ(texts[5], "State after - OpOuter - " + std::to_string(expected));
}

// The silent checksum follows a plan made once per type; it must fold what the member walk folds,
// fail where it fails, and see an operation a member's type gets after the plan was made.
TEST(MetaOperations, ObjectStateFollowsItsPlanAsTheMemberWalkDoes)
{
    WithLeaves object;
    object.mPlain = {7, -1.5f, 3, String("text")};
    object.mLate.mCalls = 11;
    object.mAfter = 42;
    MetaClassDescription* type = GetMetaClassDescription<WithLeaves>();
    // Runs one checksum with the plans switched on or off and hands back both the result and the
    // value. The switch belongs to no object, so it is set to true again before returning;
    // otherwise the tests that follow would run without plans.
    auto checksum = [&](bool planned, uint32_t& crc) {
        Meta::SetMemberPlansUsed(planned);
        MetaObjectState state;
        const int result = Meta::PerformOperation(&object, type, nullptr, eMetaOp_ObjectState, &state);
        Meta::SetMemberPlansUsed(true);
        crc = state.mChecksum;
        return result;
    };
    // Stops after mPlain because the two halves of the test go on differently: the first with
    // mLate and mAfter, the second with mAfter alone. The skipped value 3 is left out.
    uint32_t expected = CRC32(0, &object.mPlain.mA, 4);
    expected = CRC32(expected, &object.mPlain.mB, 4);
    expected = CRC32(expected, "text", 4);
    // The plan is used again after a run without it, so switching back is covered as well.
    for (bool planned : {true, false, true}) {
        const int failingCalls = object.mFailing.mCalls;
        uint32_t crc = 0;
        EXPECT_EQ(checksum(planned, crc), eMetaOp_Fail) << planned;
        EXPECT_EQ(object.mFailing.mCalls, failingCalls + 1) << planned;
        // The failure of mFailing does not end the folding: the 11 in mLate and the 42 in mAfter
        // are still part of the value.
        EXPECT_EQ(crc, CRC32(CRC32(expected, &object.mLate.mCalls, 4), &object.mAfter, 4)) << planned;
    }

    // mLate's type now answers for itself (counting into mCalls, folding nothing).
    static MetaOperationDescription lateOp{eMetaOp_ObjectState, &CountingOp<1>, nullptr};
    // Has to come after the runs above, so that a plan made while LateState had no function
    // already exists. The record is static because LateState's description lives on after this
    // test.
    GetMetaClassDescription<LateState>()->InstallSpecializedMetaOperation(&lateOp);
    // The planned run comes first, so the existing plan meets the new function before a member
    // walk has taken place.
    for (bool planned : {true, false}) {
        const int lateCalls = object.mLate.mCalls;
        uint32_t crc = 0;
        EXPECT_EQ(checksum(planned, crc), eMetaOp_Fail) << planned;
        EXPECT_EQ(object.mLate.mCalls, lateCalls + 1) << planned;
        // mLate.mCalls goes from 11 to 12 and then to 13 in the two runs, but none of it reaches
        // the checksum, since the function now answers in place of the walk.
        EXPECT_EQ(crc, CRC32(expected, &object.mAfter, 4)) << planned;
    }
}

TEST(MetaOperations, MissingEqualityIsReportedOncePerTypeAndInterpolationEveryTime)
{
    Unequal a, b;
    ConsoleCapture console;
    for (int i = 0; i < 3; ++i) {
        // mbEqual starts as true, so a default that wrote false for a type it cannot compare would
        // be noticed.
        MetaEquivalence eq{true, &b};
        EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<Unequal>(), nullptr, eMetaOp_Equivalence, &eq),
                  eMetaOp_Fail);
        EXPECT_TRUE(eq.mbEqual);  // not written
        MetaInterpolate in{0.5f, &b};
        EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<Unequal>(), nullptr, eMetaOp_Interpolate, &in),
                  eMetaOp_Fail);
    }
    // The report comes once per type, so an earlier test that compared two Unequal objects could
    // use it up and leave this count at 0.
    EXPECT_EQ(console.Count("Need to implement MetaOperation_Equivalence for \"OpUnequal\""), 1u);
    EXPECT_EQ(console.Count("Don't know how to MetaInterpolate \"OpUnequal\""), 3u);

    // The default leaves the text as it was and names the type on the console, here with the word
    // class, unlike the two messages above.
    String text("kept");
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<Unequal>(), nullptr, eMetaOp_ToString, &text), eMetaOp_Fail);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(console.Contains("Type is: class OpUnequal"));
}

// Wrappers standing in for the engine's described containers and enumerations.
MetaClassDescription* FoundOrMade(MetaClassDescription& own, const char* cleaned, const char* typeInfoName)
{
    // An existing description of that name is preferred, so the tests use the same record as other
    // code that looks the type up. The lookup takes the name without its keyword, such as EnumBase
    // for struct EnumBase.
    if (MetaClassDescription* found = MetaClassDescription::FindByHash(Symbol(cleaned)))
        return found;
    // The record is a static of the caller and is handed in on later calls too; the check keeps it
    // from being initialized twice.
    if (!own.IsInitialized())
        own.Initialize(typeInfoName);
    return &own;
}
// Serves as the type getter of the arrays' base member, and is also called directly to have the
// type registered before a conversion.
MetaClassDescription* ContainerInterfaceType()
{
    static MetaClassDescription sOwn;
    return FoundOrMade(sOwn, "ContainerInterface", "class ContainerInterface");
}
MetaClassDescription* EnumBaseType()
{
    static MetaClassDescription sOwn;
    return FoundOrMade(sOwn, "EnumBase", "struct EnumBase");
}

struct OpIntArray : DCArray<int> {};
struct FloatArray : DCArray<float> {};
struct OpMood {
    // The single value at offset 0, which a conversion from OpMood to int reads.
    int mVal = 0;
};

} // namespace

// Each T has its own static description, filled on the first call. A different name passed later
// for the same T has no effect.
template <class T>
MetaClassDescription* ArrayType(const char* name)
{
    static MetaClassDescription sDescription;
    if (!sDescription.IsInitialized()) {
        sDescription.Initialize(name);
        // Initialize gets nothing but the name, so the size has to be taken from T here.
        sDescription.mClassSize = int32_t(sizeof(T));
        static MetaMemberDescription base;
        // The interface is the arrays' first base.
        InitMember(base, "Baseclass_ContainerInterface", 0, MemberFlag_BaseClass, &ContainerInterfaceType);
        sDescription.AddMember(&base);
    }
    return &sDescription;
}

template <>
struct MetaType<OpMood> {
    static const char* TypeInfoName() { return "struct OpMood"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription value, base;
        // Both members have offset 0, since OpMood holds one int and has no real C++ base. The
        // base member is what makes the description count as derived from EnumBase.
        InitMember(value, "mVal", 0, MemberFlag_EnumInt, &GetMetaClassDescription<int>);
        InitMember(base, "Baseclass_EnumBase", 0, MemberFlag_BaseClass, &EnumBaseType);
        d.AddMember(&value);
        d.AddMember(&base);
    }
};

namespace {

TEST(MetaOperations, DefaultConversionCoversContainersEnumsAndShortFromInt)
{
    // Start-up registers these before any conversion runs.
    GetMetaClassDescription<int>();
    GetMetaClassDescription<float>();
    ContainerInterfaceType();
    EnumBaseType();
    OpIntArray ints;
    for (int v : {5, 6, 7})
        ints.AppendElement(v);
    FloatArray floats;
    floats.AppendElement(9.0f);
    MetaClassDescription* intArray = ArrayType<OpIntArray>("class OpIntArray");
    MetaClassDescription* floatArray = ArrayType<FloatArray>("class OpFloatArray");
    MetaConvertFromInfo from{&ints, intArray};
    // float has no conversion from int: each new element keeps the 0 it was made with. The
    // target is not emptied; element i goes in at index i.
    EXPECT_EQ(Meta::MetaOperation_ConvertFromDefault(&floats, floatArray, nullptr, &from), eMetaOp_Succeed);
    // One element was there and three went in at 0, 1 and 2, which pushed the 9 from index 0 to
    // index 3.
    ASSERT_EQ(floats.GetSize(), 4);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[2], 0.0f);
    EXPECT_EQ(floats[3], 9.0f);

    // An enum is turned into an int by way of its described value, so target receives the 3.
    OpMood mood;
    mood.mVal = 3;
    int target = 0;
    MetaConvertFromInfo fromEnum{&mood, GetMetaClassDescription<OpMood>()};
    EXPECT_EQ(Meta::PerformOperation(&target, GetMetaClassDescription<int>(), nullptr, eMetaOp_ConvertFrom, &fromEnum),
              eMetaOp_Succeed);
    EXPECT_EQ(target, 3);

    // The value does not fit a short, and the conversion keeps the low 16 bits: 0x12345 becomes
    // 0x2345, with no failure reported.
    int wide = 0x12345;
    short narrow = 0;
    MetaConvertFromInfo fromInt{&wide, GetMetaClassDescription<int>()};
    EXPECT_EQ(Meta::PerformOperation(&narrow, GetMetaClassDescription<short>(), nullptr, eMetaOp_ConvertFrom, &fromInt),
              eMetaOp_Succeed);
    EXPECT_EQ(narrow, 0x2345);
    // Converting int to float fails quietly: the target keeps its value and nothing is printed, so
    // a caller learns of it from the result alone.
    float untouched = 1.0f;
    ConsoleCapture console;
    EXPECT_EQ(Meta::PerformOperation(&untouched, GetMetaClassDescription<float>(), nullptr, eMetaOp_ConvertFrom, &fromInt),
              eMetaOp_Fail);
    EXPECT_EQ(untouched, 1.0f);
    EXPECT_TRUE(console.Lines().empty());
}

TEST(MetaOperations, CollectTypedGathersEverySubObjectOfTheWantedType)
{
    Outer outer;
    // The record comes with a set already allocated. It has to go back to DeleteVoidPtrSet, which
    // also clears mpObjects.
    MetaCollectTyped record = StdSet::NewVoidPtrSet(GetMetaClassDescription<String>());
    ASSERT_NE(record.mpObjects, nullptr);
    EXPECT_EQ(Meta::PerformOperation(&outer, GetMetaClassDescription<Outer>(), nullptr, eMetaOp_CollectTyped, &record),
              eMetaOp_Succeed);
    // Each of the two Plain members holds one String. The set keeps the addresses of these
    // sub-objects inside outer, not copies, so outer must outlive its use.
    EXPECT_EQ(record.mpObjects->size(), 2u);
    EXPECT_EQ(record.mpObjects->count(&outer.mFirst.mText), 1u);
    EXPECT_EQ(record.mpObjects->count(&outer.mSecond.mText), 1u);
    StdSet::DeleteVoidPtrSet(record);
    EXPECT_EQ(record.mpObjects, nullptr);
}

TEST(MetaOperations, DefaultLoadReportsEveryFailureAsFailure)
{
    streamtest::ScratchFolder folder;
    Plain plain{4, 1.25f, 0, String("loaded")};
    // The object is written through an engine path, the broken file directly into the host folder;
    // both are loaded below by their bare names.
    ASSERT_EQ(WriteObject("c:\\save\\plain.bin", &plain, GetMetaClassDescription<Plain>()), eMetaOp_Succeed);
    // Four zero bytes are enough for the file to open, but they hold no version information for
    // OpPlain, so the load fails at a later step than for a missing file.
    ASSERT_TRUE(WriteHostFile(folder.Host("empty.bin"), PlainStream(Bytes(4, 0))));

    MetaLoadInfo load;
    load.mName = "plain.bin";
    // No object is passed in: the load makes one and returns it in mpObject. It then belongs to
    // the caller, who gives it back through Delete of the same description.
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<Plain>(), nullptr, eMetaOp_Load, &load),
              eMetaOp_Succeed);
    ASSERT_TRUE(load.mbLoaded);
    ASSERT_NE(load.mpObject, nullptr);
    EXPECT_EQ(static_cast<Plain*>(load.mpObject)->mText, "loaded");
    EXPECT_EQ(static_cast<Plain*>(load.mpObject)->mB, 1.25f);
    GetMetaClassDescription<Plain>()->Delete(load.mpObject);

    ConsoleCapture console;
    for (const char* name : {"missing.bin", "empty.bin"}) {
        MetaLoadInfo failed;
        failed.mName = name;
        // Set beforehand, so the false checked below must have been written by the failed load.
        failed.mbLoaded = true;
        EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<Plain>(), nullptr, eMetaOp_Load, &failed),
                  eMetaOp_Fail)
            << name;
        EXPECT_FALSE(failed.mbLoaded) << name;
        EXPECT_EQ(failed.mpObject, nullptr) << name;
    }
    EXPECT_TRUE(console.Contains("Unable to open \"missing.bin\""));
    EXPECT_TRUE(console.Contains("Version information \"OpPlain\" not found."));
}

} // namespace
