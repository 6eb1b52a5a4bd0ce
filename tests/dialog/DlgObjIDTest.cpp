// Dialog object ids: the null id, their order, new ids, the id's description and the count map
// keyed by ids.
#include "DialogTest.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgObjIDOwner.h"
#include "dialog/graph/DlgStatePropKeyOwner.h"
#include "foundation/Crc.h"
#include "meta/MetaContainerTypes.h"
#include "resources/UID.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

using namespace dlgtest;

// Checks dialog ids, which wrap one 64-bit symbol, and the types built on them: links, chain
// heads, state keys and a map of counts keyed by id. ID makes fixed ids, while Generate draws new
// ones from the unique strings of the process and passes over those that loaded graphs hold. The
// test that predicts its draws therefore needs no other unique string to be made between reading
// the count and calling Generate.
class DlgObjIDTest : public DialogTest {};

// Tests for a null id must go through IsNull: an id of zero is an ordinary one, and a default id
// has a value other than zero.
TEST_F(DlgObjIDTest, TheNullIDIsTheSymbolOfTheEndTextNotZero)
{
    DlgObjIDOwner a;
    DlgObjIDOwner b;
    EXPECT_EQ(a.GetID(), b.GetID());
    EXPECT_TRUE(a.GetID().IsNull());
    EXPECT_EQ(a.GetID().mID, Symbol("_*_**_TheEnd_**_*_"));
    EXPECT_NE(a.GetID().mID.mCrc64, 0u);
    EXPECT_FALSE(ID(0).IsNull());
}

// Both halves compare as unsigned. Taken as signed, 0x8000000000000000 would be negative and come
// before 0x00000001FFFFFFFF, the reverse of the first case.
TEST_F(DlgObjIDTest, OrderIsUnsignedHighHalfThenLowHalf)
{
    struct Case {
        uint64_t a;
        uint64_t b;
        bool less;
    };
    const Case cases[] = {
        {0x00000001FFFFFFFFull, 0x8000000000000000ull, true},   // high 1 before a high top bit
        {0x8000000000000000ull, 0x00000001FFFFFFFFull, false},
        {0x0000000500000002ull, 0x0000000500000001ull, false},  // equal high: low decides
        {0x0000000500000001ull, 0x0000000580000000ull, true},   // low compared unsigned
        {0x0000000700000007ull, 0x0000000700000007ull, false},
    };
    const DlgObjIDLess less;
    for (const Case& c : cases)
        EXPECT_EQ(less(ID(c.a), ID(c.b)), c.less) << std::hex << c.a << " " << c.b;
}

TEST_F(DlgObjIDTest, GenerateNeverGivesTheNullIDNorAnIDInUse)
{
    // Loaded graphs that already hold the next three candidates: Generate must draw past them.
    // Candidates are the unique texts of this run, "uid:<run stamp>:<count>", in turn.
    Dlg graphs[3];
    // Drawing one text shows the run stamp and the current count, and uses that count up, so the
    // next candidate is one higher.
    const std::string last = UID::NewUniqueString().c_str();
    // The text holds two colons, and the last one stands before the count.
    const size_t colon = last.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    const unsigned long long count = std::stoull(last.substr(colon + 1));
    auto candidate = [&](unsigned long long n) {
        return DlgObjID{Symbol((last.substr(0, colon + 1) + std::to_string(n)).c_str())};
    };
    // With a count of 10 the graphs would take candidates 11, 12 and 13, and Generate would have
    // to settle on 14.
    for (int i = 0; i < 3; ++i)
        graphs[i].mDlgObjID = candidate(count + 1 + unsigned(i));
    DlgObjID slot;
    DlgObjID::Generate(slot);
    EXPECT_EQ(slot, candidate(count + 4));
    for (Dlg& graph : graphs)
        graph.mDlgObjID = DlgObjID::GetNull();

    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        DlgObjID::Generate(slot);
        EXPECT_FALSE(slot.IsNull());
        seen.insert(slot.mID.mCrc64);
    }
    // A set drops duplicates, so a size of 1000 shows that no id came twice.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST_F(DlgObjIDTest, UniqueStringsNeverRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(UID::NewUniqueString().c_str());
    EXPECT_EQ(seen.size(), 100u);
}

TEST_F(DlgObjIDTest, TheIDIsStoredAsOneSymbolRecord)
{
    MetaClassDescription* type = GetMetaClassDescription<DlgObjID>();
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "mID");
    EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
    for (int id : {int(eMetaOp_Serialize), int(eMetaOp_ObjectState), int(eMetaOp_ToString)})
        EXPECT_NE(type->GetOperationSpecialization(id), nullptr) << id;

    DlgObjID id = ID(0x1122334455667788ull);
    // Filled beforehand, so that the operation is seen to clear it: an id converts to empty text
    // and still reports success.
    String text("not empty");
    EXPECT_EQ(Meta::PerformOperation(&id, type, nullptr, eMetaOp_ToString, &text), eMetaOp_Succeed);
    EXPECT_TRUE(text.Empty());

    const Bytes bytes = Write(id);
    DlgObjID back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back, id);
}

TEST_F(DlgObjIDTest, TheCountMapIsDescribedAndStoredInIDOrder)
{
    using CountMap = Map<DlgObjID, int, DlgObjIDLess>;
    MetaClassDescription* type = GetMetaClassDescription<CountMap>();
    EXPECT_STREQ(type->mpTypeInfoName, "class Map<class DlgObjID,int,struct DlgObjIDLess>");
    // The look-up name leaves out the "class" and "struct" words that the type information name
    // carries.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Map<DlgObjID,int,DlgObjIDLess>")), type);

    CountMap counts;
    // Inserted with the largest first; after reading, the map begins with the smaller of the two
    // fixed ids.
    counts[ID(0x8000000000000000ull)] = 3;
    counts[ID(0x0000000100000000ull)] = 2;
    counts[DlgObjID()] = 1;
    const Bytes bytes = Write(counts);
    CountMap back;
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.begin()->first, ID(0x0000000100000000ull));
    EXPECT_EQ(back[DlgObjID()], 1);
    EXPECT_EQ(back[ID(0x8000000000000000ull)], 3);
    // The key's text form is empty, and so is the element's name.
    EXPECT_EQ(counts.GetElementName(0), String());
}

TEST_F(DlgObjIDTest, StateKeysKeepTheFirstNameAndStartFromTheID)
{
    DlgStatePropKeyOwner owner;
    const DlgObjID id = ID(0x0123456789ABCDEFull);
    owner.RegisterStateKey(id, 256, String("vis died off"));
    // A second registration under the same number is ignored, so the key still comes from the
    // first name.
    owner.RegisterStateKey(id, 256, String("another name"));
    // The checksum starts from the id's own value, so the same name gives different keys for
    // different owners.
    EXPECT_EQ(owner.GetStateKey(256).mCrc64, CRC64CaseInsensitive(id.mID.mCrc64, "vis died off"));
    EXPECT_NE(owner.GetStateKey(256), Symbol("vis died off"));
    EXPECT_EQ(owner.GetStateKey(7).mCrc64, 0u);
}

TEST_F(DlgObjIDTest, LinksAndChainHeads)
{
    DlgNodeLink link(ID(5), eDlgChainContext_Data);
    // Changing the target leaves the required type as it was.
    link.SetID(ID(6));
    EXPECT_EQ(link.GetID(), ID(6));
    EXPECT_EQ(link.mRequiredCCType, eDlgChainContext_Data);
    DlgNodeLink copy(link);
    EXPECT_EQ(copy.GetID(), ID(6));
    EXPECT_EQ(copy.mRequiredCCType, eDlgChainContext_Data);

    // Renewing ids leaves what a link points at.
    EXPECT_EQ(Meta::PerformOperation(&link, GetMetaClassDescription<DlgNodeLink>(), nullptr, eMetaOp_Op31, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(link.GetID(), ID(6));

    // False leaves the head's own id null; true draws a new one. The link starts out null either
    // way until SetLink.
    DlgChainHead plain(false);
    EXPECT_TRUE(plain.GetID().IsNull());
    EXPECT_TRUE(plain.mLink.GetID().IsNull());
    EXPECT_EQ(plain.mLink.mRequiredCCType, eDlgChainContext_Unspecified);
    DlgChainHead fresh(true);
    EXPECT_FALSE(fresh.GetID().IsNull());
    fresh.SetLink(ID(9));
    EXPECT_EQ(fresh.mLink.GetID(), ID(9));
    fresh.ClearLink();
    EXPECT_TRUE(fresh.mLink.GetID().IsNull());

    const DlgObjID before = fresh.GetID();
    // The link was cleared above, so it is set again to give the renewal a target that it must
    // leave alone.
    fresh.SetLink(ID(9));
    Meta::PerformOperation(&fresh, GetMetaClassDescription<DlgChainHead>(), nullptr, eMetaOp_Op31, nullptr);
    EXPECT_NE(fresh.GetID(), before);
    EXPECT_EQ(fresh.mLink.GetID(), ID(9));
}

} // namespace
