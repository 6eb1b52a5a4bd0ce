// Seeds of the readers of streams and stores: an enciphered stream of many blocks, chunked and
// rewritten archives, zips from minizip's writer and laid out by hand, property sets, version
// records, an object in an older layout and containers of every kind.
#include "SeedWriters.h"

#include "DescribedObjectTypes.h"
#include "SeedFiles.h"
#include "chore/RulePointerType.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSArray.h"
#include "meta/MetaSerializeTestUtil.h"
#include "navigation/WalkBoxes.h"
#include "resources/ArchiveTestUtil.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "resources/ZipTestUtil.h"
#include "scene/Scene.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fuzzseeds {

namespace {

using streamtest::PutString;
using streamtest::PutU32;

// An older layout of FuzzItem: members reordered, one gone, one no longer known.
struct OldItem : FuzzBase {
    String mLabel;
    int mRetired = 0;
    float mWeight = 0;
    bool mFlag = false;
};

MetaClassDescription* FuzzBaseType()
{
    return GetMetaClassDescription<FuzzBase>();
}

// One stream per container of the value types, whole, with a count of 0x7FFFFFFF, with a
// negative count, and with its last element cut short.
template <class C>
bool ValueContainerSeeds(streamtest::ScratchFolder& folder, const char* name, C& container)
{
    if (WriteStream(folder, "value.bin", [&](MetaStream& out) { Put(out, container); }).empty())
        return false;
    MetaStream in;
    const int size = in.Open(String("value.bin"), MetaStream::eMode_Read) ? in.GetRemainingBytes() : 0;
    in.Close();
    // The plain form of the same body, so that counts and cuts are made on readable bytes.
    const Bytes body = metatest::ReadBody("value.bin", size);
    if (size < 4 || int(body.size()) != size)
        return false;
    Bytes stream = metatest::PlainStream(body);
    Bytes huge = stream, negative = stream;
    const size_t count = stream.size() - body.size();
    for (int i = 0; i < 4; ++i) {
        huge[count + size_t(i)] = i == 3 ? 0x7F : 0xFF;
        negative[count + size_t(i)] = 0xFF;
    }
    const Bytes cut(stream.begin(), stream.end() - 1);
    const std::string base = std::string("value-") + name;
    return Save("containers", (base + "-whole").c_str(), stream) &&
           Save("containers", (base + "-huge-count").c_str(), huge) &&
           Save("containers", (base + "-negative-count").c_str(), negative) &&
           Save("containers", (base + "-cut").c_str(), cut);
}

} // namespace

// Several kilobytes of strings and nested sections: enough blocks that the enciphered, inverted
// and plain block kinds all occur. The harness reads a start offset and an eight-byte script
// first.
bool MetaStreamSeed(streamtest::ScratchFolder& folder)
{
    const Bytes file = WriteStream(folder, "blocks.bin", [](MetaStream& out) {
        for (int i = 0; i < 110; ++i) {
            out.BeginBlock();
            String text("a text that is long enough to need a buffer of its own ");
            text += String::ConstructFromInt(i);
            out.SerializeString(text);
            out.EndBlock();
        }
    });
    return !file.empty() && Save("metastream", "enciphered-blocks", Framed({0, 0, 1, 2, 3, 4, 5, 6, 0}, file));
}

// A chunked, compressed and enciphered archive of 1 KB chunks holding text that deflates, noise
// that is stored whole, and a plain archive of its own; and the other way round.
bool ArchiveSeeds()
{
    using namespace archive_test;
    TempFolder temp;
    ::archive_test::BuildOptions inner;
    if (!BuildFromMemory(temp.Path("inner.kzarch"), {{"one.txt", TextBytes(300, 5)}, {"two.bin", NoiseBytes(40, 6)}},
                         inner))
        return false;
    ::archive_test::BuildOptions chunked;
    chunked.dataMode = KZArchive::kDataModeChunked;
    chunked.chunkSizeKB = 1;
    chunked.enciphered = true;
    if (!BuildFromMemory(temp.Path("outer.kzarch"),
                         {{"text.txt", TextBytes(3000, 1)},
                          {"inner.kzarch", ReadHost(temp.Host("inner.kzarch"))},
                          {"noise.bin", NoiseBytes(1500, 2)}},
                         chunked))
        return false;
    if (!Save("archive", "chunked-with-inner", ReadHost(temp.Host("outer.kzarch"))))
        return false;

    if (!BuildFromMemory(temp.Path("inner2.kzarch"), {{"one.txt", TextBytes(2500, 7)}}, chunked))
        return false;
    if (!BuildFromMemory(temp.Path("outer2.kzarch"), {{"inner2.kzarch", ReadHost(temp.Host("inner2.kzarch"))}},
                         inner))
        return false;
    return Save("archive", "plain-with-chunked-inner", ReadHost(temp.Host("outer2.kzarch")));
}

// A plain archive after a rewrite: one entry replaced by a longer file, one removed, one added.
bool RewrittenArchiveSeed(streamtest::ScratchFolder& folder)
{
    using namespace archive_test;
    TempFolder temp;
    if (!BuildFromMemory(temp.Path("game.kzarch"),
                         {{"one.txt", TextBytes(300, 5)}, {"two.bin", NoiseBytes(40, 6)}, {"three.txt", TextBytes(90, 7)}},
                         {}))
        return false;
    WriteHost(folder.Host("longer.txt"), TextBytes(500, 8));
    WriteHost(folder.Host("added.bin"), NoiseBytes(60, 9));
    KZArchive archive;
    archive.Open(temp.Path("game.kzarch"));
    Map<String, String> files;
    files.emplace(String("longer.txt"), String("one.txt"));
    files.emplace(String("added.bin"), String("added.bin"));
    if (!archive.WriteArchive(files) || !archive.RemoveFile("two.bin"))
        return false;
    return Save("archive", "rewritten", ReadHost(temp.Host("game.kzarch")));
}

// Zips written by minizip's own writer: entries at the root and in folders, stored and deflated,
// one behind an extra field, two of one bare name and a folder entry; the same cut short, with its
// second central record broken, behind bytes that are not the zip's and with a record that
// disagrees with its local header; and zips laid out by hand.
bool ZipSeeds()
{
    using namespace ziptest;
    archive_test::TempFolder temp;
    if (!WriteZip(temp.Host("seed.zip"), {{"Boot.lua", "print('zip')\n", true, ""},
                                          {"data/Music.ogg", std::string(300, 'm'), false, ""},
                                          {"Extra.txt", "behind an extra field", true, ExtraBlock("abcd")},
                                          {"a/Same.txt", "first", true, ""},
                                          {"b/same.txt", "second", true, ""},
                                          {"data/", "", false, ""}}))
        return false;
    const archive_test::Bytes zip = archive_test::ReadHost(temp.Host("seed.zip"));
    if (!Save("zip", "standard", zip) || !Save("zip", "truncated", Bytes(zip.begin(), zip.begin() + zip.size() * 4 / 5)))
        return false;
    Bytes broken = zip;
    const std::string central = "PK\x01\x02";
    auto at = std::search(broken.begin(), broken.end(), central.begin(), central.end());
    if (at != broken.end())
        at = std::search(at + 1, broken.end(), central.begin(), central.end());
    if (at == broken.end())
        return false;
    at[2] = 'X';
    if (!Save("zip", "broken-second-record", broken))
        return false;
    // Laid out as Info-ZIP's "zip -fz" lays it out (sizes in zip64 fields, zip64 end records), and
    // one whose end record counts fewer entries than its directory holds, as a writer that wraps
    // the 16-bit count leaves it.
    const std::vector<ZipEntry> few = {{"Boot.lua", "print('zip64')\n", true, ""},
                                       {"data/Music.ogg", std::string(300, 'm'), false, ""},
                                       {"empty.txt", "", false, ""}};
    const std::string zip64 = LayZip(few, {true, false});
    std::string counted = LayZip(few, {false, false});
    counted[counted.size() - 22 + 8] = 1;
    counted[counted.size() - 22 + 10] = 1;
    // The directory read in blocks: bytes before the zip that its offsets do not count, a record
    // whose checksum its local header does not share, and a record that holds every value beside
    // a zip64 field of 8 bytes (as Info-ZIP from a pipe writes one) or leaves its offset to one.
    Bytes before(64 + zip.size(), 'S');
    std::copy(zip.begin(), zip.end(), before.begin() + 64);
    Bytes disagreeing = zip;
    at = std::search(disagreeing.begin(), disagreeing.end(), central.begin(), central.end());
    if (at == disagreeing.end())
        return false;
    at[16] = char(at[16] ^ 0x5A);
    const auto oneEntry = [](bool offsetInField) {
        const std::string bytes = "one stored entry";
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        ZipBytes out;
        out.U32(0x04034b50).U16(20).U16(0).U16(0).U32(0).U32(crc).U32(bytes.size()).U32(bytes.size());
        out.U16(7).U16(0).Text("one.txt").Text(bytes);
        const uint64_t directory = out.bytes.size();
        ZipBytes record;
        record.U32(0x02014b50).U16(0x031E).U16(45).U16(0).U16(0).U32(0).U32(crc).U32(bytes.size()).U32(bytes.size());
        record.U16(7).U16(12).U16(0).U16(0).U16(0).U32(0).U32(offsetInField ? 0xFFFFFFFFu : 0u);
        record.Text("one.txt").U16(1).U16(8).U64(offsetInField ? 0 : bytes.size());
        out.Text(record.bytes);
        out.U32(0x06054b50).U16(0).U16(0).U16(1).U16(1).U32(record.bytes.size()).U32(directory).U16(0);
        return Bytes(out.bytes.begin(), out.bytes.end());
    };
    return Save("zip", "zip64-fields", Bytes(zip64.begin(), zip64.end())) &&
           Save("zip", "count-below-directory", Bytes(counted.begin(), counted.end())) &&
           Save("zip", "bytes-before-the-zip", before) && Save("zip", "record-and-header-disagree", disagreeing) &&
           Save("zip", "zip64-field-unneeded", oneEntry(false)) && Save("zip", "zip64-field-offset", oneEntry(true));
}

// A set with keys of several types and a parent, as the engine writes it; and a version-0 set
// (type and key names as text, an old type name) framed by the engine's stream writer.
bool PropSeeds(streamtest::ScratchFolder& folder)
{
    const Bytes written = WriteStream(folder, "kinds.prop", [](MetaStream& out) {
        PropertySet set;
        set.SetKeyValue(Symbol("Count"), 7);
        set.SetKeyValue(Symbol("Volume"), 0.25f);
        set.SetKeyValue(Symbol("Enabled"), true);
        set.SetKeyValue(Symbol("Title"), String("a title long enough for a heap buffer"));
        set.SetKeyValue(Symbol("Anchor"), Symbol("anchor"));
        set.mParentList.push_back(Handle<PropertySet>(String("parent.prop")));
        Put(out, set);
        set.DetachFromParents();
    });
    if (written.empty() || !Save("prop", "enciphered-kinds", written))
        return false;

    Bytes body;
    PutU32(body, 0);      // version 0: names as text
    PutU32(body, 0);      // flags
    PutU32(body, 4 + 4 + 4 + 11);
    PutU32(body, 1);
    PutString(body, "parent.prop");
    Bytes keys;
    PutU32(keys, 2);
    PutString(keys, "int");
    PutU32(keys, 2);
    PutString(keys, "Lives");
    PutU32(keys, 3);
    PutString(keys, "Score");
    PutU32(keys, 1200);
    PutString(keys, "String");
    PutU32(keys, 1);
    PutString(keys, "Name");
    PutString(keys, "hello");
    PutU32(body, uint32_t(4 + keys.size()));
    body.insert(body.end(), keys.begin(), keys.end());
    const Bytes version0 = WriteStream(folder, "old.prop", [&](MetaStream& out) {
        out.WriteData(body.data(), int(body.size()));
    });
    return !version0.empty() && Save("prop", "version0-enciphered", version0);
}

bool VersRecordSeed(streamtest::ScratchFolder& folder)
{
    SerializedVersionInfo* record = SerializedVersionInfo::GetCompiled(GetMetaClassDescription<FuzzItem>());
    const Bytes file = WriteStream(folder, "item.vers", [&](MetaStream& out) { record->WriteTo(out); });
    return !file.empty() && Save("vers_record", "enciphered-format1", file);
}

bool DescribedObjectSeed(streamtest::ScratchFolder& folder)
{
    metatest::OldLayout layout("class FuzzItem", int32_t(sizeof(OldItem)));
    MetaMemberDescription m[5];
    Meta::InitMember(m[0], "Baseclass_FuzzBase", 0, MemberFlag_BaseClass, &FuzzBaseType);
    Meta::InitMember(m[1], "mLabel", Meta::OffsetIn(&OldItem::mLabel), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(m[2], "mRetired", Meta::OffsetIn(&OldItem::mRetired), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(m[3], "mWeight", Meta::OffsetIn(&OldItem::mWeight), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(m[4], "mFlag", Meta::OffsetIn(&OldItem::mFlag), 0, &GetMetaClassDescription<bool>);
    for (MetaMemberDescription& member : m)
        layout.Add(member);

    const Bytes record = WriteStream(folder, "old.vers", [&](MetaStream& out) { layout.Compiled().WriteTo(out); });
    OldItem old;
    old.mId = 12;
    old.mLabel = "a label from the older layout";
    old.mRetired = 99;
    old.mWeight = 2.5f;
    old.mFlag = true;
    const Bytes stream = WriteStream(folder, "old.bin", [&](MetaStream& out) {
        Meta::PerformOperation(&old, layout.Get(), nullptr, eMetaOp_Serialize, &out);
        FuzzVec vectors[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        Meta::SerializeElements(vectors, 4, GetMetaClassDescription<FuzzVec>(), out);
    });
    if (record.empty() || stream.empty() || record.size() > 0xFFFF)
        return false;
    const Bytes prefix = {uint8_t(record.size()), uint8_t(record.size() >> 8)};
    return Save("described_object", "remapped-members", Framed(Framed(prefix, record), stream));
}

bool ContainerSeed(streamtest::ScratchFolder& folder)
{
    const Bytes file = WriteStream(folder, "containers.bin", [](MetaStream& out) {
        DCArray<String> strings;
        strings.AppendElement(String("first"));
        strings.AppendElement(String("a second string with a heap buffer"));
        Put(out, strings);
        Map<String, int, std::less<String>> counts;
        counts[String("apples")] = 3;
        counts[String("pears")] = 5;
        Put(out, counts);
        Set<String, std::less<String>> names;
        names.insert(String("ann"));
        names.insert(String("bob"));
        Put(out, names);
        List<int> numbers;
        numbers.push_back(1);
        numbers.push_back(2);
        Put(out, numbers);
        DCArray<DCArray<String>> nested;
        nested.AppendElement(strings);
        nested.AppendElement(DCArray<String>());
        Put(out, nested);
        DCArray<Vector3> points;
        points.AppendElement(Vector3(1, 2, 3));
        points.AppendElement(Vector3(-1, 0.5f, 8));
        Put(out, points);
        Map<String, String, std::less<String>> texts;
        texts[String("key")] = String("value");
        Put(out, texts);
        DArray<int> indices;
        for (int i : {4, -1, 70000})
            indices.Add(i);
        Put(out, indices);
        SArray<WalkBoxes::Edge, 3> edges;
        for (int i = 0; i < 3; ++i)
            edges[i] = WalkBoxes::Edge{0, i, i + 1, 2, 0, 1, 0.25f};
        Put(out, edges);
        DCArray<HandleLock<Scene>> scenes;
        for (const char* name : {"hall.scene", "attic.scene"}) {
            const HandleLock<Scene> scene{String(name)};
            scenes.AppendElement(scene);
        }
        Put(out, scenes);
        Map<String, float, std::less<String>> weights;
        weights[String("upper body")] = 0.5f;
        weights[String("face")] = 1.0f;
        Put(out, weights);
    });
    return !file.empty() && Save("containers", "enciphered-all-kinds", file);
}

bool ValueContainerSeeds(streamtest::ScratchFolder& folder)
{
    DCArray<Handle<PropertySet>> sets;
    sets.AppendElement(Handle<PropertySet>(String("module_light.prop")));
    DCArray<Handle<Scene>> scenes;
    scenes.AppendElement(Handle<Scene>(String("hall.scene")));
    scenes.AppendElement(Handle<Scene>());
    Map<Symbol, bool, std::less<Symbol>> flags;
    flags[Symbol::FromCrc64(5)] = true;
    flags[Symbol::FromCrc64(1ull << 32)] = false;
    Map<String, Rule*, std::less<String>> rules;
    rules[String("door open")] = nullptr;
    rules[String("lamp lit")] = nullptr;
    Set<int, std::less<int>> numbers{7, 2, -40};
    return ValueContainerSeeds(folder, "property-sets", sets) && ValueContainerSeeds(folder, "scenes", scenes) &&
           ValueContainerSeeds(folder, "symbol-flags", flags) && ValueContainerSeeds(folder, "rules", rules) &&
           ValueContainerSeeds(folder, "int-set", numbers);
}

} // namespace fuzzseeds
