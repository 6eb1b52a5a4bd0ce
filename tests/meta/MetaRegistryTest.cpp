/*
 * Tests the registry of type descriptions, a list that starts at Meta::GetRegistryHead and runs
 * through mpNext. Initializing a description puts it at the head, and a successful lookup moves
 * its record there, so the expected orders follow from the sequence of getter and lookup calls.
 * The small structs supply descriptions with bases, members, extensions or no default constructor.
 * Getters return static records shared by the whole program; the fixture therefore releases them
 * around each test, and the next getter call fills them again.
 */
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"
#include "meta/SerializedVersionInfo.h"

#include "foundation/Heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

struct Pet {
    int mName = 0;
};
struct Animal {
    int mLegs = 4;
};
// With two bases that both hold data, Animal cannot start where Pet does, so a cast to Animal has
// to move the pointer.
struct Dog : Pet, Animal {
    int mBark = 1;
};
struct Puppy : Dog {
    float mAge = 0.5f;
};
// Without a default constructor its description gets no table of object functions, which is the
// case the forwarding test needs.
struct Stone {
    Stone() = delete;
    int mWeight;
};
// Empty types that lend their descriptions a name or an extension. SoundLike is described as
// SoundData, the type that sound extensions lead to.
struct SoundLike {};
struct VoiceLike {};
struct Scene {};

// Counts how often the type of mLegs is asked for through its getter. It is shared by the tests,
// so a test sets it to 0 before counting.
int gIntGetterCalls = 0;
MetaClassDescription* CountingIntGetter()
{
    ++gIntGetterCalls;
    return GetMetaClassDescription<int>();
}

// Measures how far Base lies from the start of Derived by casting a pointer to raw storage; no
// object is constructed. With four-byte ints and no padding, Dog gives 0 for Pet and 4 for Animal.
template <class Derived, class Base>
int32_t BaseOffset()
{
    alignas(Derived) unsigned char storage[sizeof(Derived)];
    Derived* d = reinterpret_cast<Derived*>(storage);
    return int32_t(reinterpret_cast<unsigned char*>(static_cast<Base*>(d)) - storage);
}

// Does the same for a member pointer. Dog and Puppy have data in their bases as well as in
// themselves, so they are not standard-layout types, for which offsetof is guaranteed. With
// four-byte ints, mBark lies at 8.
template <class C, class M>
int32_t MemberOffset(M C::*member)
{
    alignas(C) unsigned char storage[sizeof(C)];
    C* c = reinterpret_cast<C*>(storage);
    return int32_t(reinterpret_cast<unsigned char*>(&(c->*member)) - storage);
}

using Meta::InitMember;

} // namespace

template <>
struct MetaType<Pet> {
    static const char* TypeInfoName() { return "struct Pet"; }
};
template <>
struct MetaType<Animal> {
    static const char* TypeInfoName() { return "struct Animal"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription legs;
        InitMember(legs, "mLegs", 0, 0, &CountingIntGetter);
        d.AddMember(&legs);
    }
};
template <>
struct MetaType<Dog> {
    static const char* TypeInfoName() { return "class Dog"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription pet, animal, bark;
        // A base is described as a member with MemberFlag_BaseClass and its offset. Casting and
        // derivation checks follow these entries, so a base left out here would be unknown to
        // both.
        InitMember(pet, "Baseclass_Pet", BaseOffset<Dog, Pet>(), MemberFlag_BaseClass, &GetMetaClassDescription<Pet>);
        InitMember(animal, "Baseclass_Animal", BaseOffset<Dog, Animal>(), MemberFlag_BaseClass,
                  &GetMetaClassDescription<Animal>);
        InitMember(bark, "mBark", MemberOffset(&Dog::mBark), 0, &GetMetaClassDescription<int>);
        d.AddMember(&pet);
        d.AddMember(&animal);
        d.AddMember(&bark);
    }
};
template <>
struct MetaType<Puppy> {
    static const char* TypeInfoName() { return "class Puppy"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription dog, age;
        InitMember(dog, "Baseclass_Dog", BaseOffset<Puppy, Dog>(), MemberFlag_BaseClass, &GetMetaClassDescription<Dog>);
        InitMember(age, nullptr, MemberOffset(&Puppy::mAge), 0, &GetMetaClassDescription<float>);
        d.AddMember(&dog);
        d.AddMember(&age);
    }
};
template <>
struct MetaType<Stone> {
    static const char* TypeInfoName() { return "class Stone"; }
};
template <>
struct MetaType<SoundLike> {
    static const char* TypeInfoName() { return "class SoundData"; }
};
template <>
struct MetaType<VoiceLike> {
    static const char* TypeInfoName() { return "class VoiceData"; }
    // Extensions are stored without a dot, as the lookups pass them.
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "vox"; }
};
template <>
struct MetaType<Scene> {
    static const char* TypeInfoName() { return "class Scene"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "scene"; }
};

namespace {

class MetaRegistry : public ::testing::Test {
protected:
    // Releasing beforehand matters too: descriptions made by tests outside this fixture would
    // otherwise still be in the list and upset the expected orders.
    void SetUp() override { Meta::ReleaseAllDescriptions(); }
    void TearDown() override { Meta::ReleaseAllDescriptions(); }

    // Takes a snapshot from the head to the end, so comparing it checks the order and also that no
    // further record is present.
    static std::vector<MetaClassDescription*> ListOrder()
    {
        std::vector<MetaClassDescription*> order;
        for (MetaClassDescription* d = Meta::GetRegistryHead(); d; d = d->mpNext)
            order.push_back(d);
        return order;
    }

    // A description made at run time on the engine heap, as the script runtime does.
    static MetaClassDescription* MakeHeapDescription(const char* name)
    {
        void* memory = GetHeap().Alloc(sizeof(MetaClassDescription));
        auto* d = new (memory) MetaClassDescription();
        // One byte more than the length for the end mark: "class Other" takes 12 bytes.
        char* text = static_cast<char*>(GetHeap().Alloc(uint32_t(std::strlen(name) + 1)));
        std::memcpy(text, name, std::strlen(name) + 1);
        // This assigns the whole flag word, so it must come before Initialize; afterwards it would
        // wipe out the mark that the record is initialized. The tests do not free the record
        // themselves but leave it to the release.
        d->mFlags = MetaFlag_HeapAllocated;
        d->Initialize(text);
        return d;
    }
};

TEST_F(MetaRegistry, InitializationPushesAtTheHeadAndFindMovesToFront)
{
    MetaClassDescription* a = GetMetaClassDescription<int>();
    MetaClassDescription* b = GetMetaClassDescription<float>();
    MetaClassDescription* c = GetMetaClassDescription<String>();
    MetaClassDescription* d = GetMetaClassDescription<bool>();
    // The newest record stands first, so int, which was made first, is last.
    ASSERT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{d, c, b, a}));

    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("float")), b);
    // Only the found record moves; d, c and a keep their order among themselves.
    EXPECT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{b, d, c, a}));
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("int")), a);
    EXPECT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{a, b, d, c}));
    // The undecorated name finds the same record; a miss changes nothing.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("class String")), c);
    // The getter for double has not been called since the release in SetUp, so there is no record
    // to find. The order below comes from the String lookup before it.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("double")), nullptr);
    EXPECT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{c, a, b, d}));
}

TEST_F(MetaRegistry, EqualSymbolsFindTheRecordNearerTheHead)
{
    // A getter gives one record per type, so two records with the same name have to be made by
    // hand.
    MetaClassDescription* first = MakeHeapDescription("class DebugString");
    MetaClassDescription* other = MakeHeapDescription("class Other");
    MetaClassDescription* second = MakeHeapDescription("class DebugString");
    ASSERT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{second, other, first}));
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("DebugString")), second);
    // Bring the older one forward through its other name symbol... both records share both
    // symbols, so the nearer one keeps winning, exactly as a walk of the list would.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Other")), other);
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("class DebugString")), second);
    // Finding Other put it first, then second moved ahead of it, which restores the starting
    // order. The oldest record was not returned by a lookup.
    EXPECT_EQ(ListOrder(), (std::vector<MetaClassDescription*>{second, other, first}));
}

TEST_F(MetaRegistry, ExtensionLookupIgnoresCaseAndFallsBackToSoundData)
{
    MetaClassDescription* scene = GetMetaClassDescription<Scene>();
    MetaClassDescription* sound = GetMetaClassDescription<SoundLike>();
    GetMetaClassDescription<int>();
    // Neither int nor SoundData is given an extension here, yet the empty string must not match
    // them: it gives null, like an unknown one.
    const struct {
        const char* extension;
        MetaClassDescription* expected;
    } cases[] = {
        {"scene", scene}, {"SCENE", scene}, {"wav", sound}, {"ogg", sound},
        {"WAV", sound}, {"Ogg", sound}, {"", nullptr}, {"txt", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetaClassDescription::FindByExtension(c.extension), c.expected) << c.extension;
    EXPECT_EQ(MetaClassDescription::FindByExtension(nullptr), nullptr);
    // Puts float at the head, so finding scene there afterwards shows that a lookup by extension
    // also moves its record to the front.
    GetMetaClassDescription<float>();
    MetaClassDescription* found = MetaClassDescription::FindByExtension("scene");
    EXPECT_EQ(found, Meta::GetRegistryHead());
}

TEST_F(MetaRegistry, SoundExtensionsGiveSoundDataBeforeATypeThatCarriesTheirExtension)
{
    MetaClassDescription* voice = GetMetaClassDescription<VoiceLike>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("vox"), voice);  // no sound data described yet
    // From here on the same lookup gives another type, so the answer depends on whether SoundData
    // has been described by then.
    MetaClassDescription* sound = GetMetaClassDescription<SoundLike>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("vox"), sound);
    // Names are found without regard to case: "x.VOX" is the same file as "x.vox".
    EXPECT_EQ(MetaClassDescription::FindByExtension("VOX"), sound);
}

TEST_F(MetaRegistry, CastToBaseAndDerivationFollowBaseClassMembers)
{
    Puppy puppy;
    MetaClassDescription* puppyDesc = GetMetaClassDescription<Puppy>();
    MetaClassDescription* animal = GetMetaClassDescription<Animal>();
    MetaClassDescription* pet = GetMetaClassDescription<Pet>();
    MetaClassDescription* dog = GetMetaClassDescription<Dog>();

    EXPECT_EQ(puppyDesc->CastToBase(&puppy, puppyDesc), &puppy);
    // The offsets along the chain add up: Dog within Puppy, then Animal within Dog. The compiler's
    // own cast supplies the address to compare with.
    EXPECT_EQ(puppyDesc->CastToBase(&puppy, animal), static_cast<Animal*>(&puppy));
    EXPECT_EQ(puppyDesc->CastToBase(&puppy, pet), static_cast<Pet*>(&puppy));
    // A type that is not among the bases gives null, not the unchanged pointer.
    EXPECT_EQ(puppyDesc->CastToBase(&puppy, GetMetaClassDescription<Stone>()), nullptr);

    EXPECT_TRUE(puppyDesc->IsDerivedFrom(puppyDesc));
    EXPECT_TRUE(puppyDesc->IsDerivedFrom(animal));
    EXPECT_TRUE(dog->IsDerivedFrom(pet));
    EXPECT_FALSE(dog->IsDerivedFrom(puppyDesc));
    EXPECT_FALSE(puppyDesc->IsDerivedFrom(nullptr));
}

TEST_F(MetaRegistry, MembersAreFoundByExactNameInDeclarationOrder)
{
    MetaClassDescription* dog = GetMetaClassDescription<Dog>();
    ASSERT_NE(dog->FindMember(String("mBark")), nullptr);
    EXPECT_EQ(dog->FindMember(String("mBark"))->mOffset, MemberOffset(&Dog::mBark));
    EXPECT_EQ(dog->FindMember(String("mbark")), nullptr);
    EXPECT_EQ(dog->FindMember(String("mLegs")), nullptr); // bases are not searched
    EXPECT_STREQ(dog->mpFirstMember->mpName, "Baseclass_Pet");
    EXPECT_EQ(dog->mpFirstMember->mpHostClass, dog);
    // A member without a name counts as the empty name.
    MetaClassDescription* puppy = GetMetaClassDescription<Puppy>();
    // The second member in the list is the one described with a null name, after Baseclass_Dog.
    EXPECT_EQ(puppy->FindMember(String()), puppy->mpFirstMember->mpNextMember);
}

TEST_F(MetaRegistry, MemberTypesResolveOnceOnFirstUse)
{
    MetaClassDescription* animal = GetMetaClassDescription<Animal>();
    MetaMemberDescription* legs = animal->mpFirstMember;
    gIntGetterCalls = 0;
    // Describing Animal stored the getter without resolving it, so the flag is still clear.
    EXPECT_EQ(legs->mFlags & MemberFlag_TypeResolved, 0u);
    // The right-hand side calls the plain int getter, which is not counted, so the 1 below comes
    // from legs alone.
    EXPECT_EQ(legs->GetMemberClassDescription(), GetMetaClassDescription<int>());
    EXPECT_EQ(legs->GetMemberClassDescription(), GetMetaClassDescription<int>());
    EXPECT_EQ(gIntGetterCalls, 1);
    EXPECT_NE(legs->mFlags & MemberFlag_TypeResolved, 0u);
}

TEST_F(MetaRegistry, ObjectOperationsForwardOrDoNothingWithoutATable)
{
    MetaClassDescription* dog = GetMetaClassDescription<Dog>();
    void* object = dog->New();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<Dog*>(object)->mBark, 1);
    // Raw storage for the copy, which is why it is ended with Destroy, while the object from New
    // goes to Delete.
    alignas(Dog) unsigned char copy[sizeof(Dog)];
    EXPECT_TRUE(dog->CopyConstruct(copy, object));
    dog->Destroy(copy);
    dog->Delete(object);
    dog->Delete(nullptr);

    MetaClassDescription* stone = GetMetaClassDescription<Stone>();
    EXPECT_EQ(stone->mpVTable, nullptr);
    EXPECT_EQ(stone->New(), nullptr);
    EXPECT_FALSE(stone->Construct(copy));
    EXPECT_FALSE(stone->CopyConstruct(copy, copy));
    // This is memory of the function, not of the heap. The call holds up because Delete does
    // nothing for a type without a table; a type that has one must not be given such a pointer.
    stone->Delete(copy);
    stone->Destroy(nullptr);
}

// The two functions are not called here; the test compares their addresses to see which one was
// kept.
int OpFirst(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return 1; }
int OpSecond(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return 2; }

TEST_F(MetaRegistry, TheFirstInstalledOperationForAnIdStays)
{
    MetaClassDescription* d = GetMetaClassDescription<Pet>();
    static MetaOperationDescription first, second;
    // The records are static and keep their contents, so they are assigned anew each time, with
    // the last field null, in case the test is repeated in one run.
    first = {eMetaOp_Serialize, &OpFirst, nullptr};
    second = {eMetaOp_Serialize, &OpSecond, nullptr};
    d->InstallSpecializedMetaOperation(&first);
    d->InstallSpecializedMetaOperation(&second);
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), &OpFirst);
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_ToString), nullptr);
}

TEST_F(MetaRegistry, ReleaseZeroesStaticRecordsFreesHeapOnesAndGettersRebuild)
{
    MetaClassDescription* dog = GetMetaClassDescription<Dog>();
    // Handed over to the description: the test does not delete it, and expects the pointer to be
    // null after the release.
    dog->mpCompiledVersionInfo = new SerializedVersionInfo();
    MetaClassDescription* heapMade = MakeHeapDescription("class Scripted");
    ASSERT_EQ(MetaClassDescription::FindByHash(Symbol("Scripted")), heapMade);

    // An enum member with a heap-made value and a static one.
    static MetaEnumDescription staticValue;
    staticValue = {"eStatic", 0, 1, nullptr};
    auto* heapValue = static_cast<MetaEnumDescription*>(GetHeap().Alloc(sizeof(MetaEnumDescription)));
    // Six bytes hold the five characters of eHeap and the end mark.
    char* heapName = static_cast<char*>(GetHeap().Alloc(6));
    std::memcpy(heapName, "eHeap", 6);
    *heapValue = {heapName, kMetaEnumHeapAllocated, 2, &staticValue};
    // The values are hung on the Baseclass_Pet member, which has to be flagged as an enum for
    // this. The heap value comes first and links to the static one, so the release meets both
    // kinds in a single list.
    dog->mpFirstMember->mFlags |= MemberFlag_EnumInt;
    dog->mpFirstMember->mpEnumDescriptions = heapValue;

    // Kept apart so that the member can still be examined once the release has cleared dog.
    MetaMemberDescription* firstMember = dog->mpFirstMember;
    // The heap-made description and enum value are freed by this call, so heapMade and heapValue
    // must not be used below. Static records stay in place and are checked for cleared fields.
    Meta::ReleaseAllDescriptions();
    EXPECT_EQ(Meta::GetRegistryHead(), nullptr);
    EXPECT_EQ(dog->mFlags, 0u);
    EXPECT_EQ(dog->mpTypeInfoName, nullptr);
    EXPECT_EQ(dog->mpCompiledVersionInfo, nullptr);
    EXPECT_EQ(firstMember->mpName, nullptr);
    EXPECT_EQ(staticValue.mpEnumName, nullptr);
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Dog")), nullptr);

    // The getter fills the same static record again, so a pointer to it kept from before the
    // release becomes usable once more.
    EXPECT_EQ(GetMetaClassDescription<Dog>(), dog);
    EXPECT_TRUE(dog->IsInitialized());
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Dog")), dog);
    EXPECT_STREQ(dog->mpFirstMember->mpName, "Baseclass_Pet");
}

TEST_F(MetaRegistry, LookupStaysRightOverManyDescriptions)
{
    std::vector<MetaClassDescription*> made;
    for (int i = 0; i < 700; ++i)
        made.push_back(MakeHeapDescription(Meta::TemplateTypeName("class Many", {String::ConstructFromInt(i).CStr()})));
    // Goes from 699 down to 6 in steps of 7, which makes 100 lookups. Records are registered as
    // "class Many<699>" and found as "Many<699>", and each hit takes its record out of the list
    // and puts it at the head.
    for (int i = 699; i >= 0; i -= 7) {
        const String name = String("Many<") + String::ConstructFromInt(i) + ">";
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(name)), made[size_t(i)]);
        EXPECT_EQ(Meta::GetRegistryHead(), made[size_t(i)]);
    }
    size_t count = 0;
    for (MetaClassDescription* d = Meta::GetRegistryHead(); d; d = d->mpNext)
        ++count;
    // After all the moves the list still has its 700 records, so none was lost or linked twice.
    EXPECT_EQ(count, 700u);
}

} // namespace
