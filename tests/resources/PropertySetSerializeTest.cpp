// "prop" files: the stored form, versions 0 and 1, loading through the cache, linking after
// loading, and damaged files.
#include "PropertySetTestUtil.h"

#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySetPostLoadQueue.h"

#include <algorithm>
#include <utility>

namespace {

using proptest::Bytes;
using proptest::PropertySetTest;
using proptest::PutSymbol;
using streamtest::PutString;
using streamtest::PutU32;

const Symbol kAlpha("alpha"), kBeta("beta"), kGamma("gamma");

// The body of a stored set with no parents whose keys are given as (key, type, value bytes).
Bytes StoredSet(int32_t version, uint32_t flags, const std::vector<std::string>& parents,
                const std::vector<std::pair<MetaClassDescription*, std::vector<std::pair<Symbol, Bytes>>>>& groups,
                const Bytes& afterKeys = Bytes())
{
    // The bytes are built by hand rather than through PropertySet's own writer, so a mistake
    // shared by the set's reader and writer still shows up against this layout: version, flags,
    // parent block, key block.
    Bytes b;
    PutU32(b, uint32_t(version));
    PutU32(b, flags);
    Bytes list;
    PutU32(list, uint32_t(parents.size()));
    for (const std::string& p : parents)
        PutString(list, p);
    // A block's size counts its own four bytes, hence the + 4. With no parents the list is just a
    // zero count of 4 bytes, so the size stored is 8.
    PutU32(b, uint32_t(list.size() + 4));
    b.insert(b.end(), list.begin(), list.end());
    Bytes keys;
    PutU32(keys, uint32_t(groups.size()));
    for (const auto& group : groups) {
        PutSymbol(keys, group.first->GetNameSymbol());
        PutU32(keys, uint32_t(group.second.size()));
        for (const auto& key : group.second) {
            PutSymbol(keys, key.first);
            keys.insert(keys.end(), key.second.begin(), key.second.end());
        }
    }
    // The trailing bytes go in before the size is taken, so a discarded set lies inside the key
    // block and is counted in its size.
    keys.insert(keys.end(), afterKeys.begin(), afterKeys.end());
    PutU32(b, uint32_t(keys.size() + 4));
    b.insert(b.end(), keys.begin(), keys.end());
    return b;
}

Bytes U32(uint32_t v)
{
    // Gives the value bytes of an int key, or of a float key when passed the float's bit pattern.
    Bytes b;
    PutU32(b, v);
    return b;
}

TEST_F(PropertySetTest, ANewSetIsWrittenAsVersionOneWithKeysGroupedByType)
{
    PropertySet set;
    set.mPropertyFlags.Set(PropertySet::eWantedInSaves);
    set.mParentList.push_back(Named("base.prop"));
    set.SetKeyValue(kAlpha, 1);
    set.SetKeyValue(kBeta, 2);
    set.SetKeyValue(kGamma, 0.5f);
    ASSERT_EQ(Write("set.prop", set), eMetaOp_Succeed);
    EXPECT_EQ(set.mPropVersion, 1);

    // Groups in the order of their first key, keys ascending within each.
    std::vector<std::pair<Symbol, MetaClassDescription*>> keys = {
        {kAlpha, GetMetaClassDescription<int>()}, {kBeta, GetMetaClassDescription<int>()}, {kGamma, GetMetaClassDescription<float>()}};
    // Stored keys are ordered by symbol hash, not by text, so the expected order is computed here
    // instead of being written out by hand.
    std::sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return x.first.mCrc64 < y.first.mCrc64; });
    std::vector<std::pair<MetaClassDescription*, std::vector<std::pair<Symbol, Bytes>>>> groups;
    for (auto& [key, keyType] : keys) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        MetaClassDescription* type = keyType;
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& x) { return x.first == type; });
        // A group is added when its type is first met, which gives the order of first keys. If the
        // hashes sort as alpha, gamma, beta, the int group comes first and holds alpha and beta,
        // and the float group follows. The insert may move the vector's storage, so g is taken
        // again from its result.
        if (g == groups.end())
            g = groups.insert(groups.end(), {type, {}});
        // 0x3F000000 is the IEEE bit pattern of 0.5f.
        Bytes value = type == GetMetaClassDescription<int>() ? U32(key == kAlpha ? 1 : 2) : U32(0x3F000000);
        g->second.push_back({key, value});
    }
    // The flags word is the second one in the body; eWantedInSaves is expected there as 0x100.
    EXPECT_EQ(Body("set.prop"), StoredSet(1, 0x100, {"base.prop"}, groups));

    PropertySet empty;
    ASSERT_EQ(Write("empty.prop", empty), eMetaOp_Succeed);
    EXPECT_EQ(Body("empty.prop"), StoredSet(1, 0, {}, {}));
    set.DetachFromParents();
}

// The two local sets serve to produce the files. What is checked is the separate object that the
// cache loads from prefs.prop, with alpha and gamma coming from the base and beta from the set
// itself.
TEST_F(PropertySetTest, AStoredSetLoadsThroughTheCacheAndIsLinkedToItsParents)
{
    PropertySet base, prefs;
    base.SetKeyValue(kAlpha, 1);
    base.SetKeyValue(kGamma, String("from the base"));
    // The parent is put in the list by name, without AddParent, and its file is written two steps
    // later. That is early enough, since the parent is needed when prefs.prop is loaded.
    prefs.mParentList.push_back(Named("base.prop"));
    prefs.SetKeyValue(kBeta, 2.5f);
    ASSERT_EQ(Write("base.prop", base), eMetaOp_Succeed);
    ASSERT_EQ(Write("prefs.prop", prefs), eMetaOp_Succeed);
    prefs.DetachFromParents();

    Handle<PropertySet> h = Named("prefs.prop");
    PropertySet* loaded = h.GetObject();
    ASSERT_NE(loaded, nullptr);
    int i = 0;
    float f = 0;
    String s;
    EXPECT_TRUE(loaded->GetKeyValue(kAlpha, i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(loaded->GetKeyValue(kBeta, f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(loaded->GetKeyValue(kGamma, s));
    EXPECT_EQ(s, "from the base");
    EXPECT_EQ(loaded->mPropVersion, 1);

    Handle<PropertySet> base2 = Named("base.prop");
    ASSERT_TRUE(base2.IsLoaded());
    EXPECT_TRUE(base2->HasChild(loaded));
    // A handle such as base2 adds no lock of its own. The one counted here is the hold a parent
    // keeps on its entry while it has children.
    EXPECT_EQ(base2.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(loaded->GetOwnEntry(), h.GetHandleObjectInfo());
    EXPECT_FALSE(loaded->mPropertyFlags.Test(PropertySet::eWaitingForLink | PropertySet::eHoldsEntryLock));
}

TEST_F(PropertySetTest, AVersionZeroSetReadsItsTypeAndKeyNamesAsText)
{
    // Written out by hand because StoredSet puts types and keys down as symbols, while version 0
    // has strings in both places.
    Bytes b;
    PutU32(b, 0);  // version
    PutU32(b, 0);  // flags
    PutU32(b, 8);  // parent block: size, no parents
    PutU32(b, 0);
    Bytes keys;
    PutU32(keys, 2);
    PutString(keys, "int");
    PutU32(keys, 1);
    PutString(keys, "Alpha");  // key names are case-insensitive symbols
    PutU32(keys, 5);
    PutString(keys, "String");
    PutU32(keys, 1);
    PutString(keys, "beta");
    PutString(keys, "old text");
    PutU32(b, uint32_t(keys.size() + 4));
    b.insert(b.end(), keys.begin(), keys.end());
    WriteRaw("old.prop", b);

    Handle<PropertySet> h = Named("old.prop");
    ASSERT_NE(h.GetObject(), nullptr);
    int i = 0;
    String s;
    EXPECT_TRUE(h->GetKeyValue(kAlpha, i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(h->GetKeyValue(kBeta, s));
    EXPECT_EQ(s, "old text");
    // Loading keeps the version found in the file; it is the write below that raises it to 1, in
    // the set in memory as well as in the file.
    EXPECT_EQ(h->mPropVersion, 0);

    // Written back, it becomes version 1.
    ASSERT_EQ(Write("new.prop", *h), eMetaOp_Succeed);
    EXPECT_EQ(h->mPropVersion, 1);
    EXPECT_EQ(streamtest::GetU32(Body("new.prop"), 0), 1u);
}

TEST_F(PropertySetTest, ADiscardedSetAfterTheKeysIsReadPast)
{
    // The extra set has a parent and a beta key of its own. Had it been merged instead of skipped,
    // the own key count below would be 2.
    const Bytes extra = StoredSet(1, 0, {"ignored.prop"}, {{GetMetaClassDescription<int>(), {{kBeta, U32(9)}}}});
    WriteRaw("carrier.prop", StoredSet(1, PropertySet::eCarriesDiscardedSet, {},
                                       {{GetMetaClassDescription<int>(), {{kAlpha, U32(3)}}}}, extra));
    Handle<PropertySet> h = Named("carrier.prop");
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->GetOwnKeyCount(), 1);
    EXPECT_TRUE(h->ExistKey(kAlpha, false));
}

TEST_F(PropertySetTest, DamagedFilesFailTheLoadAndLeaveNoLinkedSet)
{
    WriteRaw("base.prop", StoredSet(1, 0, {}, {{GetMetaClassDescription<int>(), {{kBeta, U32(1)}}}}));
    const Bytes good = StoredSet(1, 0, {"base.prop"}, {{GetMetaClassDescription<int>(), {{kAlpha, U32(3)}}}});
    // Each case is a label and a file body that must fail to load. The cuts cover every length
    // from 0 to one byte short of the whole, so a missing end is tried inside each field.
    std::vector<std::pair<std::string, Bytes>> cases;
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + long(n))});
    Bytes unknownType = good;
    // Counted back from the end: 4 bytes of value, 8 of key symbol, 4 of key count, then 8 of type
    // symbol, which therefore starts at size - 24. A change to the layout of StoredSet or to the
    // keys in good moves these offsets.
    unknownType[good.size() - 24] ^= 0x55;  // a byte of the type symbol
    cases.push_back({"unknown type", unknownType});
    Bytes negativeKeys = good;
    // The count was 1, stored low byte first, so it becomes 0x80000001, which is -2147483647 when
    // read as a signed number.
    negativeKeys[good.size() - 13] = 0x80;  // high byte of the key count
    cases.push_back({"negative key count", negativeKeys});
    Bytes hugeGroups = good;
    hugeGroups[good.size() - 28] = 0x7F;  // high byte of the group count
    cases.push_back({"group count past the data", hugeGroups});
    // The flag promises a set after the keys, but the key block ends without one.
    cases.push_back({"missing discarded set",
                     StoredSet(1, PropertySet::eCarriesDiscardedSet, {"base.prop"}, {})});
    Bytes nested;
    // The first pass makes a plain innermost set and each later pass wraps the result in a
    // carrier, giving 11 carriers around one set. The sizes are all correct, so the depth alone is
    // at fault.
    for (int depth = 0; depth < 12; ++depth)
        nested = StoredSet(1, depth == 0 ? 0u : uint32_t(PropertySet::eCarriesDiscardedSet), {}, {}, nested);
    cases.push_back({"discarded sets nested without end", nested});

    int index = 0;
    for (const auto& [what, bytes] : cases) {
        // A fresh name for each case gives it a cache entry of its own, so an earlier failure
        // cannot be mistaken for this one.
        const std::string name = "bad" + std::to_string(index++) + ".prop";
        WriteRaw(name.c_str(), bytes);
        // The capture keeps the lines of earlier cases, so only those added from here on are
        // counted, and of them only level 0.
        const size_t before = mCapture.Lines().size();
        Handle<PropertySet> h = Named(name.c_str());
        EXPECT_EQ(h.GetObject(), nullptr) << what;
        EXPECT_TRUE(h.HasFailed()) << what;
        // One line says it, naming the file.
        std::vector<std::string> said;
        const std::vector<ConsoleCapture::Line> lines = mCapture.Lines();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].level == 0)
                said.push_back(lines[i].text);
        EXPECT_EQ(said.size(), 1u) << what << ": " << ::testing::PrintToString(said);
        if (!said.empty()) {
            EXPECT_NE(said[0].find(name), std::string::npos) << what << ": " << said[0];
        }
    }
    // No damaged set was ever linked to the parent it names.
    Handle<PropertySet> base = Named("base.prop");
    // IsLoaded comes first so that base is not dereferenced when it was never loaded, which is
    // also an acceptable outcome.
    EXPECT_FALSE(base.IsLoaded() && base->GetChildCount() != 0);
    // A load that fails halfway must also close the batch it opened and leave no set queued, or
    // later sets would wait for a link that never comes.
    EXPECT_EQ(PropertySetPostLoadQueue::Get().mSets.size(), 0u);
    EXPECT_EQ(PropertySetPostLoadQueue::Get().mBatchDepth, 0);
    EXPECT_TRUE(mCapture.Contains("is not known"));
    EXPECT_TRUE(mCapture.Contains("nested too deeply"));

    // The intact file still loads.
    WriteRaw("good.prop", good);
    EXPECT_NE(Named("good.prop").GetObject(), nullptr);
}

TEST_F(PropertySetTest, ASetThatRefusesSerializationLeavesTheStreamAlone)
{
    PropertySet set;
    set.mPropertyFlags.Set(PropertySet::eNotSerializable);
    set.SetKeyValue(kAlpha, 1);
    // Refusal is reported as nothing done, not as a failure, and the body stays empty: not even
    // the version word is written.
    EXPECT_EQ(Write("refused.prop", set), eMetaOp_NothingDone);
    EXPECT_TRUE(Body("refused.prop").empty());
    EXPECT_TRUE(mCapture.Contains("Cannot serialize \"\"."));
}

TEST_F(PropertySetTest, ASetReadInsideABatchIsLinkedWhenTheOutermostBatchEnds)
{
    PropertySet base;
    base.SetKeyValue(kAlpha, 1);
    ASSERT_EQ(Write("base.prop", base), eMetaOp_Succeed);
    WriteRaw("child.prop", StoredSet(1, 0, {"base.prop"}, {}));

    PropertySet::BeginPostLoadBatch();
    PropertySet::BeginPostLoadBatch();
    Handle<PropertySet> h = Named("child.prop");
    ASSERT_NE(h.GetObject(), nullptr);
    // This closes the inner batch only. The child stays queued and its parent has not even been
    // loaded, as the checks below show.
    PropertySet::EndPostLoadBatch();
    Handle<PropertySet> parent = Named("base.prop");
    EXPECT_FALSE(parent.IsLoaded());
    EXPECT_TRUE(h->mPropertyFlags.Test(PropertySet::eWaitingForLink));
    EXPECT_TRUE(h->mPropertyFlags.Test(PropertySet::eHoldsEntryLock));
    // The waiting set holds this lock on its own entry, as eHoldsEntryLock records. After the link
    // the count is back to 0 although h still exists.
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLockCount(), 1);

    // Written while it waits: the waiting bits are stored as 0 and kept in memory.
    ASSERT_EQ(Write("copy.prop", *h), eMetaOp_Succeed);
    // Offset 4 is the flags word, right after the version.
    EXPECT_EQ(streamtest::GetU32(Body("copy.prop"), 4), 0u);
    EXPECT_TRUE(h->mPropertyFlags.Test(PropertySet::eWaitingForLink));

    // Ending the outermost batch loads the parent, links the child and releases its lock, so alpha
    // can then be read through the child.
    PropertySet::EndPostLoadBatch();
    EXPECT_TRUE(parent.IsLoaded());
    EXPECT_TRUE(parent->HasChild(h.GetObject()));
    EXPECT_FALSE(h->mPropertyFlags.Test(PropertySet::eWaitingForLink | PropertySet::eHoldsEntryLock));
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLockCount(), 0);
    int value = 0;
    EXPECT_TRUE(h->GetKeyValue(kAlpha, value));
}

TEST_F(PropertySetTest, FilesThatNameEachOtherAsParentsAreNotLinkedInACycle)
{
    WriteRaw("a.prop", StoredSet(1, 0, {"b.prop"}, {{GetMetaClassDescription<int>(), {{kAlpha, U32(1)}}}}));
    WriteRaw("b.prop", StoredSet(1, 0, {"a.prop"}, {{GetMetaClassDescription<int>(), {{kBeta, U32(2)}}}}));
    Handle<PropertySet> a = Named("a.prop");
    ASSERT_NE(a.GetObject(), nullptr);
    Handle<PropertySet> b = Named("b.prop");
    ASSERT_TRUE(b.IsLoaded());
    int value = 0;
    // Beta is stored in b.prop, so finding it through a proves that the link from a to b was made
    // and the one back was refused.
    EXPECT_TRUE(a->GetKeyValue(kBeta, value));
    // Gamma is in neither file, so the search has to go through all the parents before it gives
    // up. With a cycle it could go round without end.
    EXPECT_FALSE(a->GetKeyValue(kGamma, value));
    EXPECT_FALSE(b->GetKeyValue(kGamma, value));
    EXPECT_TRUE(mCapture.Contains("would make the parents a cycle"));
    EXPECT_FALSE(a->Reaches(b.GetObject()) && b->Reaches(a.GetObject()));
}

} // namespace

TEST(PropertySetRegistration, TheStartUpPassMakesPropFilesFindableByExtension)
{
    Meta::InitializeTypes();
    MetaClassDescription* found = MetaClassDescription::FindByExtension("prop");
    // The lookup must return the very description object that the template gives, not an equal
    // copy.
    EXPECT_EQ(found, GetMetaClassDescription<PropertySet>());
}
