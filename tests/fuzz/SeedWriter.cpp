// Writes fuzz seeds that reach the readers' deep paths, with the engine's own writers: enciphered
// streams, a chunked and compressed archive with an archive inside it, a rewritten archive, a
// version-0 "prop" file, an older layout read through a version record with remapped members,
// a scene with references, short sounds in every layout the sound decoders read, voice clips and
// an audio file's header, the encoder's inputs, zips written by minizip's own writer, and compiled
// effects from our effect compiler.
//
//   fuzz_seed_writer <corpus-folder>
//
// Each seed goes to <corpus-folder>/<harness>/<name>, framed as that harness reads its input.
#include "DescribedObjectTypes.h"
#include "animation/ValueContainerTypes.h"
#include "chore/ActingWriters.h"
#include <cstring>
#include "chore/StyleGuideWriters.h"
#include "chore/StyleGuideMapper.h"
#include "chore/ChoreWriters.h"
#include "animation/Procedural_LookAt.h"
#include "chore/PhonemeTableWriters.h"
#include "chore/RuleWriters.h"
#include "dialog/DialogTestTypes.h"
#include "dialog/DlgNodeFixtures.h"
#include "dialog/DlgGraphFixtures.h"
#include "DialogElementSeeds.h"
#include "DialogResourceSeeds.h"
#include "ResourceHeaderSeeds.h"
#include "meta/MetaSerializeTestUtil.h"
#include "platform/audio/ToneFiles.h"
#include "resources/ArchiveTestUtil.h"
#include "resources/ZipTestUtil.h"
#include "scene/SkeletonFixture.h"
#include "sound/EncoderTones.h"

#include "foundation/DebugOutput.h"
#include "language/LanguageRegister.h"
#include "language/LanguageDialogMeta.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/LegacyLanguageMeta.h"
#include "language/LocalizeInfo.h"
#include "movie/MovieWriter.h"
#include "platform/movie/MovieDamage.h"
#include "resources/Blowfish.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSArray.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"
#include "sound/AudioData.h"
#include "sound/SoundMeta.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include "EffectCompiler.h"
#include "render/effects/ZarnEffectBinary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using streamtest::Bytes;
using streamtest::PutString;
using streamtest::PutU32;

std::filesystem::path gOut;

bool Save(const char* harness, const char* name, const Bytes& bytes)
{
    const std::filesystem::path folder = gOut / harness;
    std::filesystem::create_directories(folder);
    if (!metatest::WriteHostFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write %s/%s\n", harness, name);
        return false;
    }
    std::printf("%s/%s: %zu bytes\n", harness, name, bytes.size());
    return true;
}

Bytes Framed(const Bytes& prefix, const Bytes& file)
{
    Bytes out = prefix;
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// A stream file written by MetaStream (always enciphered) whose body the callback writes.
template <class Body>
Bytes WriteStream(streamtest::ScratchFolder& folder, const char* name, Body body)
{
    MetaStream out;
    if (!out.Open(String((std::string("c:\\save\\") + name).c_str()), MetaStream::eMode_Write))
        return Bytes();
    body(out);
    if (!out.Close())
        return Bytes();
    return streamtest::ReadHostFile(folder.Host(name));
}

template <class T>
void Put(MetaStream& out, T& object)
{
    Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out);
}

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
// one behind an extra field, two of one bare name and a folder entry; the same cut short, and
// with its second central record broken.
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
    return Save("zip", "zip64-fields", Bytes(zip64.begin(), zip64.end())) &&
           Save("zip", "count-below-directory", Bytes(counted.begin(), counted.end()));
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

// A three-joint skeleton, enciphered and plain, cut short, and with a joint whose parent is past
// the last joint; walk boxes of two triangles, enciphered, plain and cut short.
bool SkeletonAndWalkBoxSeeds(streamtest::ScratchFolder& folder)
{
    Skeleton skeleton = scenetest::MakeSkeleton({{"root", -1, {{"body", 1.0f}}}, {"spine", 0}, {"head", 1}});
    const Bytes sound = scenetest::WriteSkeleton(folder, "three.skl", skeleton);
    skeleton.mEntries[2].mParentIndex = 7;
    const Bytes past = scenetest::WriteSkeleton(folder, "past.skl", skeleton);
    const Bytes plain = scenetest::Plain(sound).mBytes;
    if (sound.empty() || past.empty() || plain.empty())
        return false;

    WalkBoxes boxes;
    for (int i = 0; i < 4; ++i)
        boxes.mVerts.AppendElement(WalkBoxes::Vert{Flags(), Vector3(float(i & 1), 0.0f, float(i >> 1))});
    boxes.mNormals.AppendElement(Vector3(0.0f, 1.0f, 0.0f));
    for (int t = 0; t < 2; ++t) {
        WalkBoxes::Tri tri;
        tri.mNormal = 0;
        tri.mQuadBuddy = 1 - t;
        tri.mVerts = SArray<int32_t, 3>{{t, t + 1, t + 2}};
        boxes.mTris.AppendElement(tri);
    }
    boxes.mQuads.AppendElement(WalkBoxes::Quad{SArray<int32_t, 4>{{0, 1, 3, 2}}});
    const Bytes floor = WriteStream(folder, "floor.wbox", [&](MetaStream& out) { Put(out, boxes); });
    const Bytes floorPlain = scenetest::Plain(floor).mBytes;
    if (floor.empty() || floorPlain.empty())
        return false;
    return Save("skeleton", "three-joints", sound) && Save("skeleton", "three-joints-plain", plain) &&
           Save("skeleton", "parent-past-the-end", past) &&
           Save("skeleton", "cut", Bytes(plain.begin(), plain.end() - 20)) && Save("walk_boxes", "two-tris", floor) &&
           Save("walk_boxes", "two-tris-plain", floorPlain) &&
           Save("walk_boxes", "cut", Bytes(floorPlain.begin(), floorPlain.end() - 10));
}

// A scene as the engine writes it: a scene agent, three informations (one transient, two names
// differing in case) and references to another scene and to itself; plain and cut in the
// informations.
bool SceneSeeds(streamtest::ScratchFolder& folder)
{
    MetaClassDescription* type = GetMetaClassDescription<Scene>();
    auto* scene = static_cast<Scene*>(type->New());
    if (scene == nullptr)
        return false;
    scene->SetName(String("fuzz.scene"));
    const Quaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    scene->AddAgentInfo(String("fuzz.scene"), Handle<PropertySet>(), Vector3(0, 0, 0), identity, false);
    scene->AddAgentInfo(String("Door"), Handle<PropertySet>(), Vector3(1, 2, 3), identity, false)
        ->mAgentSceneProps.SetKeyValue(Symbol("Colour"), int32_t(7));
    scene->AddAgentInfo(String("Ghost"), Handle<PropertySet>(), Vector3(0, 0, 0), identity, true);
    auto* upper = new Scene::AgentInfo();
    upper->mAgentName = String("DOOR");
    scene->mAgentList.PushBack(upper);
    scene->mReferencedScenes.AppendElement(HandleLock<Scene>(String("other.scene")));
    scene->mReferencedScenes.AppendElement(HandleLock<Scene>(String("fuzz.scene")));
    const Bytes file = WriteStream(folder, "seed.scene", [&](MetaStream& out) { Put(out, *scene); });
    type->Delete(scene);
    const Bytes plain = scenetest::Plain(file).mBytes;
    if (file.empty() || plain.size() < 40)
        return false;
    return Save("scene", "written-self-reference", file) && Save("scene", "written-plain", plain) &&
           Save("scene", "written-cut", Bytes(plain.begin(), plain.end() - 30));
}

// Walk boxes as a tool stores them: one quad, two quads sharing an edge, a degenerate triangle, a
// disabled triangle, a corner past the vertices and a position that is not finite; each also cut
// short and with a triangle count of 0x7FFFFFFF.
bool WalkBoxSeeds(streamtest::ScratchFolder& folder)
{
    const auto stored = [](std::initializer_list<Vector3> verts, std::initializer_list<SArray<int32_t, 4>> quads) {
        WalkBoxes boxes;
        boxes.mName = String("seed-floor");
        for (const Vector3& p : verts)
            boxes.mVerts.AppendElement(WalkBoxes::Vert{Flags(), p});
        for (const SArray<int32_t, 4>& q : quads)
            boxes.mQuads.AppendElement(WalkBoxes::Quad{q});
        return boxes;
    };
    const Vector3 c[] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}, {4, 0, 0}, {4, 0, 2}};
    WalkBoxes oneQuad = stored({c[0], c[1], c[2], c[3]}, {{{0, 1, 2, 3}}});
    WalkBoxes twoQuads = stored({c[0], c[1], c[2], c[3], c[4], c[5]}, {{{0, 1, 2, 3}}, {{1, 4, 3, 5}}});
    WalkBoxes degenerate = stored({c[0], c[1], c[4]}, {});
    WalkBoxes::Tri tri;
    tri.mVerts = SArray<int32_t, 3>{{0, 1, 2}};
    degenerate.mTris.AppendElement(tri);
    WalkBoxes disabled = stored({c[0], c[1], c[2]}, {});
    tri.mFlags = Flags(0x20);
    disabled.mTris.AppendElement(tri);
    WalkBoxes pastEnd = disabled;
    pastEnd.mTris[0].mVerts[2] = 3;
    WalkBoxes notFinite = oneQuad;
    notFinite.mVerts[3].mPos.y = std::numeric_limits<float>::quiet_NaN();
    struct Seed {
        const char* name;
        WalkBoxes* boxes;
    };
    for (const Seed& seed : {Seed{"one-quad", &oneQuad}, Seed{"two-quads", &twoQuads}, Seed{"degenerate", &degenerate},
                             Seed{"disabled", &disabled}, Seed{"corner-past-end", &pastEnd},
                             Seed{"not-finite", &notFinite}}) {
        const Bytes file = WriteStream(folder, "seed.wbox", [&](MetaStream& out) {
            out.SetPlainBody();
            Meta::MetaOperation_SerializeDefault(seed.boxes, GetMetaClassDescription<WalkBoxes>(), nullptr, &out);
        });
        const std::string text(file.begin(), file.end());
        const size_t name = text.find("seed-floor");
        if (file.size() < 16 || name == std::string::npos || name + 18 > file.size())
            return false;
        Bytes huge = file;
        for (size_t i = 0; i < 4; ++i)
            huge[name + 14 + i] = uint8_t(0x7FFFFFFFu >> (8 * i));
        const std::string base(seed.name);
        if (!Save("walk_boxes", seed.name, file) || !Save("walk_boxes", (base + "-cut").c_str(),
                                                          Bytes(file.begin(), file.end() - 9)) ||
            !Save("walk_boxes", (base + "-huge-count").c_str(), huge))
            return false;
    }
    return true;
}

// Each sound seed is the options byte of the audio_file harness, then the file.
bool AudioSeeds()
{
    const std::vector<int16_t> mono = tone::Sine(440, 0.8, 0.02, 8000, 1);
    const std::vector<int16_t> stereo = tone::Sine(440, 0.8, 0.02, 8000, 2);
    auto seed = [](const char* name, uint8_t options, const tone::Bytes& file) {
        Bytes bytes{options};
        bytes.insert(bytes.end(), file.begin(), file.end());
        return Save("audio_file", name, bytes);
    };
    tone::Bytes raw;
    for (int16_t s : stereo)
        tone::PutLE(raw, uint16_t(s), 2);
    return seed("wav-pcm8-mono", 0, tone::Wav(mono, 1, 8000, 8)) &&
           seed("wav-float-stereo", 8, tone::Wav(stereo, 2, 8000, 32)) &&
           seed("aiff-pcm16-stereo", 0, tone::Aiff(stereo, 2, 8000, 16)) &&
           seed("aifc-sowt-mono", 0, tone::Aiff(mono, 1, 8000, 16, "sowt")) &&
           seed("ogg-mono", 4, tone::Ogg(mono, 1, 8000)) && seed("raw-stereo", 3, raw);
}

// Clips of the movie tests: lossless and lossy pictures, an alpha plane, a sound track, another
// container, one cut short, and sound tracks in the containers that store them apart from their
// pictures (read ahead) or mark packets to be dropped; and two damaged as the world damages them:
// the head of one padded with junk, and a WebM whose first picture claims 16368x15859 (the one the
// harness found stalling the game).
bool MovieSeeds()
{
    using Edit = bool (*)(std::vector<uint8_t>&);
    auto seed = [](const char* name, movie::ClipSpec spec, size_t keep = ~size_t(0), Edit edit = nullptr) {
        spec.width = 16;
        spec.height = 12;
        spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 128}};
        std::vector<uint8_t> bytes;
        if (!movie::WriteClip(spec, &bytes, nullptr) || (edit && !edit(bytes)))
            return false;
        const size_t kept = std::min(bytes.size(), keep);
        return Save("movie", name, Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(kept)));
    };
    const Edit padded = [](std::vector<uint8_t>& bytes) {
        bytes = moviedamage::Padded(bytes, 16 << 10);
        return true;
    };
    const Edit claims = [](std::vector<uint8_t>& bytes) { return moviedamage::ClaimVp8FrameSize(bytes, 16368, 15859); };
    movie::ClipSpec mpeg4, alpha, sound, matroska;
    mpeg4.codec = movie::ClipSpec::Codec::kMpeg4;
    alpha.alpha = true;
    sound.soundRate = 8000;
    matroska.container = movie::ClipSpec::Container::kMatroska;
    using Container = movie::ClipSpec::Container;
    using Codec = movie::ClipSpec::Codec;
    const auto soundIn = [](Container container, Codec codec) {
        movie::ClipSpec spec;
        spec.container = container;
        spec.codec = codec;
        spec.soundRate = 8000;
        return spec;
    };
    return seed("ffv1-nut", {}) && seed("mpeg4-nut", mpeg4) && seed("ffv1-alpha", alpha) &&
           seed("ffv1-sound", sound) && seed("ffv1-matroska", matroska) && seed("ffv1-cut", sound, 200) &&
           seed("theora-ogg-sound", soundIn(Container::kOgg, Codec::kTheora)) &&
           seed("mpeg4-mp4-sound", soundIn(Container::kMp4, Codec::kMpeg4)) &&
           seed("mpeg4-avi-sound", soundIn(Container::kAvi, Codec::kMpeg4)) &&
           seed("vp8-webm-sound", soundIn(Container::kWebm, Codec::kVp8)) &&
           seed("ffv1-sound-padded-head", sound, ~size_t(0), padded) &&
           seed("vp8-webm-claims-16368x15859", soundIn(Container::kWebm, Codec::kVp8), ~size_t(0), claims);
}

// A clip written by the engine's own writer after the read script of the voice_clip harness; the
// edit damages the header before it is written.
template <class Edit>
bool VoiceSeed(streamtest::ScratchFolder& folder, const char* name, double seconds, bool enciphered, Edit edit)
{
    const std::vector<int16_t> pcm = tone::Sine(440, 0.5, seconds, 8000, 1);
    VoiceClipOptions options;
    options.mbEncrypted = enciphered;
    VoiceData clip;
    if (!EncodeVoiceClip(pcm.data(), pcm.size(), options, clip))
        return false;
    edit(clip);
    const std::string file = std::string(name) + ".vox";
    if (!WriteVoiceClip(String(("c:\\save\\" + file).c_str()), clip))
        return false;
    return Save("voice_clip", name, Framed({0x10, 0x00, 0x70, 0x01, 0x90, 0x00, 0x00, 0x00}, streamtest::ReadHostFile(folder.Host(file))));
}

bool VoiceSeeds(streamtest::ScratchFolder& folder)
{
    auto keep = [](VoiceData&) {};
    return VoiceSeed(folder, "three-packets", 0.06, false, keep) && VoiceSeed(folder, "enciphered-130", 2.6, true, keep) &&
           VoiceSeed(folder, "falling-positions", 0.06, false,
                     [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = 1; }) &&
           VoiceSeed(folder, "past-the-end", 0.06, false,
                     [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = v.mAllPacketsSize + 9; }) &&
           VoiceSeed(folder, "mode-9", 0.06, false, [](VoiceData& v) { v.mMode = 9; }) &&
           VoiceSeed(folder, "long-packet", 0.02, false, [](VoiceData& v) {
               // One packet of 2500 bytes: the frame, then bytes the decoder never gets.
               uint8_t* grown = static_cast<uint8_t*>(GetHeap().Alloc(2500));
               for (int i = 0; i < 2500; ++i)
                   grown[i] = i < v.mAllPacketsSize ? v.mpPacketBuffer[i] : uint8_t(i * 37);
               GetHeap().Free(v.mpPacketBuffer);
               v.mpPacketBuffer = grown;
               v.mAllPacketsSize = 2500;
           });
}

bool AudSeeds(streamtest::ScratchFolder& folder)
{
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.5, 0.02, 8000, 1), 1, 8000);
    AudioData header;
    header.mFilename = String("source.wav");
    header.mLength = 0.02f;
    header.mChannels = 1;
    header.mBitsPerSample = 16;
    header.mSamplesPerSec = 8000;
    header.mAvgBytesPerSec = 16000;
    header.mBlockAlign = 2;
    header.mFormatTag = 1;
    const Bytes file = WriteStream(folder, "seed.aud", [&](MetaStream& out) {
        Put(out, header);
        out.WriteData(ogg.data(), int(ogg.size()));
    });
    if (file.empty() || !Save("aud_header", "header-and-ogg", file))
        return false;
    // The two words after the format that readers skip, not zero.
    Bytes words = file;
    const size_t end = file.size() - ogg.size();
    for (size_t i = end - 8; i < end; ++i)
        words[i] = uint8_t(0xA0 + i);
    return Save("aud_header", "trailing-words", words);
}

// The encoder's inputs, as its tests make them but a few hundredths of a second long, each behind
// the byte that picks the harness's options (0: none; 3: downmix and resample to 48000 Hz).
bool EncoderSeeds()
{
    const auto framed = [](uint8_t options, const tone::Bytes& file) { return Framed({options}, file); };
    enctest::WavLayout mono8, stereo, list, fmt20;
    mono8.bits = 8;
    mono8.rate = 8000;
    stereo.channels = 2;
    stereo.rate = 8000;
    list.rate = 8000;
    list.beforeData = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    fmt20.rate = 8000;
    fmt20.fmtLength = 20;
    const std::vector<int16_t> pcm = tone::Sine(440, 0.5, 0.02, 8000, 2);
    return Save("encoder_input", "wav-8bit-mono", framed(0, enctest::SineWav(440, 0.5, 0.02, mono8))) &&
           Save("encoder_input", "wav-stereo-downmix-resample", framed(3, enctest::SineWav(440, 0.5, 0.02, stereo))) &&
           Save("encoder_input", "wav-odd-list", framed(0, enctest::SineWav(440, 0.5, 0.02, list))) &&
           Save("encoder_input", "wav-fmt20", framed(0, enctest::SineWav(440, 0.5, 0.02, fmt20))) &&
           Save("encoder_input", "aiff", framed(0, tone::Aiff(pcm, 2, 8000))) &&
           Save("encoder_input", "aifc", framed(0, tone::Aiff(pcm, 2, 8000, 16, "NONE")));
}

// A child class that only the seed writer knows, and one that it stores under a node class's name.
class StrayChild : public dlgtest::TestChild {
public:
    MetaClassDescription* GetMetaDescription() override;
};
class NodeNamedChild : public dlgtest::TestChild {
public:
    MetaClassDescription* GetMetaDescription() override;
};

} // namespace

template <>
struct MetaType<StrayChild> {
    static const char* TypeInfoName() { return "class StrayChild"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<StrayChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
        d.AddMember(&sBase);
    }
};
template <>
struct MetaType<NodeNamedChild> {
    static const char* TypeInfoName() { return "class TestNode"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<NodeNamedChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
        d.AddMember(&sBase);
    }
};

namespace {

MetaClassDescription* StrayChild::GetMetaDescription()
{
    return GetMetaClassDescription<StrayChild>();
}
MetaClassDescription* NodeNamedChild::GetMetaDescription()
{
    return GetMetaClassDescription<NodeNamedChild>();
}

// A child set of three children with kind-1 and kind-4 properties, an object's property sets and
// visibility conditions with a rule, one after another in one stream; then an empty set, and the
// damaged forms: cut short, an unknown class tag, a node class in the set, a count past the end.
bool DialogSeeds()
{
    dlgtest::RegisterTestTypes();
    auto stream = [](auto&& write) {
        MetaStream out;
        if (!out.Open(String("c:\\save\\dialog.bin"), MetaStream::eMode_Write))
            return Bytes();
        out.SetPlainBody();
        write(out);
        return streamtest::CloseIntoBytes(out);
    };
    auto put = [](MetaStream& out, void* object, MetaClassDescription* type) {
        Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out);
    };
    dlgtest::TestChildSet set;
    for (int i = 0; i < 3; ++i) {
        DlgChild* child = set.CreateChild(DlgObjID::GetNull(), true);
        child->mName = Symbol("child");
        child->SetLink(DlgObjID(Symbol::FromCrc64(uint64_t(20 + i))));
        child->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("user"), i);
        child->mDlgObjectProps.GetProps(4)->SetKeyValue(Symbol("fourth"), String("text"));
    }
    DlgObjectProps props;
    props.GetProps(2)->SetKeyValue(Symbol("production"), 1.5f);
    DlgVisibilityConditions vis;
    dlgtest::SetRuleItems(*vis.GetRule(), 2);
    vis.mbDiesOff = true;
    const Bytes whole = stream([&](MetaStream& out) {
        put(out, &set, GetMetaClassDescription<dlgtest::TestChildSet>());
        put(out, &props, GetMetaClassDescription<DlgObjectProps>());
        put(out, &vis, GetMetaClassDescription<DlgVisibilityConditions>());
    });
    dlgtest::TestChildSet empty;
    const Bytes emptySet = stream([&](MetaStream& out) { put(out, &empty, GetMetaClassDescription<dlgtest::TestChildSet>()); });
    // The same set with a fourth child whose class the reader does not know, or that the reader
    // knows as a node class.
    auto withExtra = [&](DlgChild* extra) {
        set.mChildren.AppendElement(extra);
        const Bytes bytes = stream([&](MetaStream& out) { put(out, &set, GetMetaClassDescription<dlgtest::TestChildSet>()); });
        set.RemoveChild(extra->mDlgObjID);
        return bytes;
    };
    auto* stray = new StrayChild();
    DlgObjID::Generate(stray->mDlgObjID);
    auto* misnamed = new NodeNamedChild();
    DlgObjID::Generate(misnamed->mDlgObjID);
    const Bytes unknownTag = withExtra(stray);
    const Bytes nodeInSet = withExtra(misnamed);
    // The count 3 followed by the first child's tag becomes a count far past the end.
    Bytes pastEnd = whole;
    const uint64_t tag = GetMetaClassDescription<dlgtest::TestChild>()->GetNameSymbol().mCrc64;
    for (size_t i = 0; i + 12 <= pastEnd.size(); ++i) {
        uint64_t found = 0;
        for (int b = 7; b >= 0; --b)
            found = found << 8 | pastEnd[i + 4 + size_t(b)];
        if (pastEnd[i] == 3 && pastEnd[i + 1] == 0 && pastEnd[i + 2] == 0 && pastEnd[i + 3] == 0 && found == tag) {
            pastEnd[i + 2] = 0x7F;
            break;
        }
    }
    return !whole.empty() && Save("dialog_child_set", "three-children-props-visibility", whole) &&
           Save("dialog_child_set", "empty-set", emptySet) &&
           Save("dialog_child_set", "cut", Bytes(whole.begin(), whole.begin() + long(whole.size() * 2 / 3))) &&
           Save("dialog_child_set", "unknown-class-tag", unknownTag) &&
           Save("dialog_child_set", "node-class-in-set", nodeInSet) &&
           Save("dialog_child_set", "count-past-the-end", pastEnd);
}

// One node of each class without child sets, fields away from their defaults, framed by the byte
// that picks its class; an exchange of [line, note, line], one whose note collection is empty,
// and that exchange cut short.
bool DialogNodeSeeds()
{
    dlgtest::RegisterTestTypes();
    auto framed = [](DlgNode& node, uint8_t choice) {
        Bytes bytes = dlgtest::WriteBytes(&node, node.GetMetaDescription());
        bytes.insert(bytes.begin(), choice);
        return bytes;
    };
    // The class byte of each node of MakeSimpleNodes, in its order.
    const uint8_t choices[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    const char* names[] = {"chore", "exit", "idle", "jump", "logic", "notes", "script", "start", "text"};
    auto nodes = dlgtest::MakeSimpleNodes();
    for (size_t i = 0; i < nodes.size() && i < std::size(choices); ++i) {
        if (!Save("dialog_nodes", names[i], framed(*nodes[i], choices[i])))
            return false;
    }
    DlgNodeExchange exchange;
    dlgtest::FillExchange(exchange);
    const Bytes whole = framed(exchange, 1);
    DlgNodeExchange emptyNotes;
    emptyNotes.AddLine();
    emptyNotes.GetNoteCollection();
    return Save("dialog_nodes", "exchange", whole) && Save("dialog_nodes", "exchange-empty-notes", framed(emptyNotes, 1)) &&
           Save("dialog_nodes", "exchange-cut", Bytes(whole.begin(), whole.end() - 6));
}

// The graph fixtures whole, and damaged: an unknown class tag, a child class as a node, a node
// count past the end, cut short; the settings with a version-1 and a version-2 group, and cut.
bool DialogGraphSeeds()
{
    dlgtest::RegisterTestTypes();
    auto bytesOf = [](dlgtest::GraphBuilder build) {
        Dlg dlg;
        build(dlg);
        return dlgtest::WriteBytes(&dlg, dlg.GetMetaDescription());
    };
    for (const dlgtest::GraphFixture& fixture : dlgtest::kGraphFixtures) {
        if (!Save("dlog", fixture.mpName, bytesOf(fixture.mpBuild)))
            return false;
    }
    const Bytes whole = bytesOf(&dlgtest::BuildExchange);
    auto retag = [&whole](const char* from, const char* to) {
        Bytes bytes = whole;
        const uint64_t a = Symbol(from).mCrc64, b = Symbol(to).mCrc64;
        // The last: the type name is in the stream's version table too.
        for (size_t i = bytes.size() - 8; i + 8 <= bytes.size(); --i) {
            uint64_t v = 0;
            for (int k = 7; k >= 0; --k)
                v = (v << 8) | bytes[i + size_t(k)];
            if (v == a) {
                for (int k = 0; k < 8; ++k)
                    bytes[i + size_t(k)] = uint8_t(b >> (8 * k));
                break;
            }
        }
        return bytes;
    };
    Bytes pastEnd = bytesOf(&dlgtest::BuildEmpty);
    if (pastEnd.size() < 4)
        return false;
    pastEnd[pastEnd.size() - 4] = 3;
    DlgSystemSettings settings;
    dlgtest::BuildSettings(settings);
    const Bytes dss = dlgtest::WriteBytes(&settings, GetMetaClassDescription<DlgSystemSettings>());
    return Save("dlog", "unknown-class-tag", retag("DlgNodeExchange", "NoSuchNodeClass")) &&
           Save("dlog", "child-class-as-node", retag("DlgNodeExchange", "DlgFolderChild")) &&
           Save("dlog", "node-count-past-the-end", pastEnd) &&
           Save("dlog", "cut", Bytes(whole.begin(), whole.begin() + long(whole.size() * 3 / 4))) &&
           Save("dss", "two-groups", dss) && Save("dss", "cut", Bytes(dss.begin(), dss.end() - 5));
}

// Compiled effects from our compiler: a minimal one, one with blocks of every platform id, one cut
// short; and the container of a two-pass effect alone.
bool EffectSeeds(streamtest::ScratchFolder& folder)
{
    const std::string source = "effect Seed\nparameter texture sDiffuseMap\nparameter matrices sSkinningMatrices 2\n"
                               "technique DefaultTechnique\npass p0\nrenderstate 4 1\nsamplerstate 0 0 3\n"
                               "sampler Sampler_sDiffuseMap 0\ninput POSITION0 TEXCOORD0\n"
                               "vertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n"
                               "pass p1\nvertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n";
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(source, "Seed.fx", {"SKINNING_ON"}, 1, binary, error)) {
        std::fprintf(stderr, "fuzz_seed_writer: %s\n", error.c_str());
        return false;
    }
    const Bytes container = binary.mPlatformData[0].mData;
    const Bytes minimal = WriteStream(folder, "seed.zarnfxb", [&](MetaStream& out) { Put(out, binary); });
    ZarnEffectBinary::PlatformBlock other, unknown;
    other.mPlatform = 1;
    other.mData = {1, 2, 3};
    unknown.mPlatform = 2;
    unknown.mData = {4, 5};
    binary.mPlatformData.insert(binary.mPlatformData.begin(), {other, unknown});
    const Bytes blocks = WriteStream(folder, "blocks.zarnfxb", [&](MetaStream& out) { Put(out, binary); });
    if (minimal.empty() || blocks.empty())
        return false;
    const Bytes cut(blocks.begin(), blocks.end() - 40);
    return Save("zarnfxb", "minimal", minimal) && Save("zarnfxb", "three-platforms", blocks) &&
           Save("zarnfxb", "cut", cut) && Save("effect_container", "two-passes", container) &&
           Save("effect_container", "cut", Bytes(container.begin(), container.begin() + 60));
}

// Palette classes written by their own serializer: whole, needing each repair, cut short and with
// counts the data cannot hold.
bool ActingClassSeeds()
{
    for (const auto& [name, bytes] : actingtest::SeedFiles()) {
        if (bytes.empty() || !Save("acting_class", name.c_str(), bytes))
            return false;
    }
    return true;
}

// Style guides: current, older ones to upgrade, ones needing each repair, cut short and with a
// class count the data cannot hold; style guide maps with a repeated key and an empty key.
bool StyleSeeds()
{
    using actingtest::WriteGuide;
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes whole;
    {
        StyleGuide g;
        actingtest::FillThreeClassGuide(g);
        whole = WriteGuide(g);
        seeds.emplace_back("three-classes", whole);
    }
    seeds.emplace_back("older-default-2", actingtest::WriteLegacyGuide({"One", "Two", "Three"}, 2));
    seeds.emplace_back("older-default-7", actingtest::WriteLegacyGuide({"One", "Two"}, 7));
    {
        StyleGuide g;
        actingtest::FillThreeClassGuide(g);
        g.GetPaletteClass(1)->miUniqueID = 0;
        seeds.emplace_back("class-id-0", WriteGuide(g));
    }
    {
        StyleGuide g;
        actingtest::FillThreeClassGuide(g);
        g.mDefPaletteClassID = 77;
        seeds.emplace_back("no-default", WriteGuide(g));
    }
    seeds.emplace_back("cut-short", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    seeds.emplace_back("count-huge", actingtest::WithCount(whole, actingtest::FindClassCountOffset(whole), 0x7FFFFFFF));
    for (const auto& [name, bytes] : seeds) {
        if (bytes.empty() || !Save("style", name.c_str(), bytes))
            return false;
    }
    StyleGuideMapper map;
    map.mStyleGuideMap[Handle<StyleGuide>()] = Handle<StyleGuide>(String("nobody.style"));
    map.mStyleGuideMap[Handle<StyleGuide>(String("k1.style"))] = Handle<StyleGuide>(String("one.style"));
    map.mStyleGuideMap[Handle<StyleGuide>(String("k2.style"))] = Handle<StyleGuide>(String("two.style"));
    Bytes mapBytes = actingtest::WriteObject(&map, GetMetaClassDescription<StyleGuideMapper>());
    if (mapBytes.size() < 20)
        return false;
    Bytes repeated = mapBytes;
    for (size_t i = 0; i + 8 <= repeated.size(); ++i) {
        if (std::memcmp(repeated.data() + i, "k2.style", 8) == 0)
            repeated[i + 1] = '1';
    }
    return Save("sgm", "empty-and-repeated-key", repeated) &&
           Save("sgm", "cut-short", Bytes(mapBytes.begin(), mapBytes.end() - 5));
}

} // namespace

// Chores in plain bodies: empty, with records, with an embedded property set (also as a version-0
// record) and with an embedded chore, each whole, cut short and with a record count the data cannot hold; the record chore
// also read as an entry without section sizes.
bool ChoreSeeds()
{
    struct Seed {
        const char* mName;
        int32_t mVersion;
        void (*mFill)(Chore&);
    };
    const Seed seeds[] = {
        {"empty", 1, [](Chore& c) { c.mLength = 12.375f; }},
        {"records", 1, [](Chore& c) { choretest::FillTwoResources(c); c.mLength = 12.375f; }},
        {"embedded", 1, [](Chore& c) { choretest::FillEmbedded(c, *ObjCacheMgr::Get()); c.mLength = 12.375f; }},
        {"embedded-v0", 0, [](Chore& c) { choretest::FillEmbedded(c, *ObjCacheMgr::Get()); c.mLength = 12.375f; }},
        {"embedded-chore", 1, [](Chore& c) { choretest::FillEmbeddedChore(c, *ObjCacheMgr::Get()); c.mLength = 12.375f; }},
    };
    bool ok = true;
    for (const Seed& seed : seeds) {
        ChoreResource::sWriteVersion = seed.mVersion;
        Bytes file;
        {
            Chore chore;
            seed.mFill(chore);
            file = choretest::WriteChore(chore, true);
        }
        ChoreResource::sWriteVersion = 1;
        if (file.empty())
            return false;
        const std::string name = seed.mName;
        ok = ok && Save("chore", name.c_str(), Framed({0}, file)) &&
             Save("chore", (name + "-cut").c_str(), Framed({0}, Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 2 / 3))));
        const float length = 12.375f;
        const size_t at = std::search(file.begin(), file.end(), reinterpret_cast<const uint8_t*>(&length),
                                      reinterpret_cast<const uint8_t*>(&length) + 4) - file.begin();
        if (at + 8 < file.size()) {
            Bytes huge = file;
            const uint32_t count = 0x7FFFFFFF;
            std::memcpy(huge.data() + at + 4, &count, 4);
            ok = ok && Save("chore", (name + "-huge-count").c_str(), Framed({0}, huge));
        }
        if (name == "records")
            ok = ok && Save("chore", "records-no-sections", Framed({1}, file));
    }
    return ok;
}

// Phoneme tables: the constructor's with "AA" and "MM" animated, one with a "Neutral" entry, one
// whose "MM" is a chore; each whole, cut short and with a pair count the data cannot hold.
bool PtableSeeds()
{
    struct Seed {
        const char* mName;
        void (*mFill)(PhonemeTable&);
    };
    const Seed seeds[] = {
        {"mouth",
         [](PhonemeTable& t) {
             t.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
             t.SetAnimation(Symbol("MM"), Handle<Animation>(String("mm.anm")));
         }},
        {"neutral", [](PhonemeTable& t) { t.SetAnimation(Symbol("Neutral"), Handle<Animation>(String("rest.anm"))); }},
        {"chore", [](PhonemeTable& t) { t.SetChore(Symbol("MM"), Handle<Chore>(String("mm.chore"))); }},
        {"only-aa",
         [](PhonemeTable& t) {
             t.mAnimations.clear();
             t.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
         }},
    };
    bool ok = true;
    for (const Seed& seed : seeds) {
        PhonemeTable table;
        const std::string name = std::string(seed.mName) + ".ptable";
        table.mName = String(name.c_str());
        seed.mFill(table);
        const Bytes file = choretest::WritePhonemeTable(table);
        const size_t count = choretest::PhonemeTableCountOffset(file, name, uint32_t(table.mAnimations.size()));
        if (file.empty() || count == std::string::npos || count + 4 > file.size())
            return false;
        Bytes huge = file;
        const uint32_t big = 0x7FFFFFFF;
        std::memcpy(huge.data() + count, &big, 4);
        ok = ok && Save("ptable", seed.mName, file) &&
             Save("ptable", (std::string(seed.mName) + "-cut").c_str(),
                  Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 2 / 3))) &&
             Save("ptable", (std::string(seed.mName) + "-huge-count").c_str(), huge);
    }
    return ok;
}

// Rule sets: every fixture rule, the run-once door alone, and an empty set; each whole, cut short
// and with its name count past what the data holds.
bool RulesSeeds()
{
    struct Seed {
        const char* mName;
        void (*mFill)(Rules&);
    };
    const Seed seeds[] = {
        {"fixtures", &ruletest::FillFixtureRules},
        {"door", [](Rules& r) { ruletest::FillDoorRule(*r.AddRule(String("OpenDoor"))); }},
        {"empty", [](Rules&) {}},
    };
    bool ok = true;
    for (const Seed& seed : seeds) {
        Rules rules;
        seed.mFill(rules);
        const Bytes file = ruletest::WriteRules(rules);
        if (file.size() < 8)
            return false;
        Bytes huge = file;
        // The name count follows the block's size: the first count after the generic members.
        const uint32_t count = uint32_t(rules.mRuleMap.size());
        for (size_t at = 0; at + 4 <= huge.size(); ++at) {
            uint32_t stored = 0;
            std::memcpy(&stored, huge.data() + at, 4);
            if (stored == count && at >= 4) {
                const uint32_t big = 0x7FFFFFFF;
                std::memcpy(huge.data() + at, &big, 4);
                break;
            }
        }
        ok = ok && Save("rules", seed.mName, file) &&
             Save("rules", (std::string(seed.mName) + "-cut").c_str(),
                  Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 2 / 3))) &&
             Save("rules", (std::string(seed.mName) + "-huge-count").c_str(), huge);
    }
    return ok;
}

// One object of each described dialog-graph class, framed by the byte that picks its class in the
// descriptions harness; the sequence holds two elements and the idle node overrides both options.
bool DialogDescriptionSeeds()
{
    dlgtest::RegisterTestTypes();
    auto framed = [](void* object, MetaClassDescription* type, uint8_t choice) {
        Bytes bytes = dlgtest::WriteBytes(object, type);
        bytes.insert(bytes.begin(), choice);
        return bytes;
    };
    DlgNodeSequence sequence;
    DlgObjID::Generate(sequence.mDlgObjID);
    sequence.mElements.CreateChild(DlgObjID::GetNull(), true);
    sequence.mElements.CreateChild(DlgObjID::GetNull(), true);
    sequence.mPlaybackMode = DlgNodeSequence::eShuffle;
    sequence.mElemUseCriteria.AddClassID(12);
    DlgNodeIdle idle;
    idle.mhIdle = Handle<Chore>(String("fidget.chore"));
    idle.mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle.mOverrideOptionStyle = DlgNodeIdle::eOverride;
    DlgNodeSequence::Element element;
    element.mRepeat = DlgNodeSequence::Element::eSix;
    DlgConditionTime time;
    time.mDurationClass = DlgConditionTime::eIndefinitely;
    DlgNodeCriteria criteria;
    criteria.AddClassID(3);
    DlgNodeWait wait;
    wait.AddInputCondition(true);
    const Bytes whole = framed(&sequence, GetMetaClassDescription<DlgNodeSequence>(), 9);
    return !whole.empty() && Save("dialog_descriptions", "sequence", whole) &&
           Save("dialog_descriptions", "sequence-cut", Bytes(whole.begin(), whole.end() - 9)) &&
           Save("dialog_descriptions", "idle", framed(&idle, GetMetaClassDescription<DlgNodeIdle>(), 4)) &&
           Save("dialog_descriptions", "wait", framed(&wait, GetMetaClassDescription<DlgNodeWait>(), 12)) &&
           Save("dialog_descriptions", "element",
                framed(&element, GetMetaClassDescription<DlgNodeSequence::Element>(), 14)) &&
           Save("dialog_descriptions", "time", framed(&time, GetMetaClassDescription<DlgConditionTime>(), 18)) &&
           Save("dialog_descriptions", "criteria", framed(&criteria, GetMetaClassDescription<DlgNodeCriteria>(), 19));
}

// Language registers (the next number plain, and one at the end of the numbers), language records
// kept in files of their own (an older dialogs' line and a dialog graph line, each with a voice and
// a lip-sync name), each also cut short; and enciphered scripts: a game's main script, one whose
// tail is no whole block, and the enciphered form of a compiled chunk's header.
bool LanguageSeeds(streamtest::ScratchFolder& folder)
{
    const auto cut = [](Bytes bytes) {
        bytes.erase(bytes.end() - long(bytes.size() / 3), bytes.end());
        return bytes;
    };
    LanguageRegister reg;
    reg.miNextUniqueID = 7;
    const Bytes seven = WriteStream(folder, "seven.lanreg", [&](MetaStream& out) { Put(out, reg); });
    reg.miNextUniqueID = std::numeric_limits<int32_t>::max();
    const Bytes last = WriteStream(folder, "last.lanreg", [&](MetaStream& out) { Put(out, reg); });

    LanguageResource line;
    line.SetId(12);
    line.SetPrefix(String("GUIDE"));
    line.SetText(String("Mind the {pause}lantern, it is [quiet] hot."));
    line.SetAnimation(String("12.anm"));
    line.SetVoiceData(Handle<SoundData>(String("12.wav")));
    line.SetFlags(LanguageResource::eIsVoiced);
    const Bytes langres = WriteStream(folder, "12.langres", [&](MetaStream& out) { Put(out, line); });
    LanguageRes record;
    record.SetID(21);
    record.SetText(String("A line of the graph"), LocalizeInfo());
    record.SetPrefix(String("keeper"), LocalizeInfo());
    record.SetVoiceData(Handle<SoundData>(String("21.wav")));
    record.SetFlags(LanguageRes::eIsVoiced);
    const Bytes lang = WriteStream(folder, "21.lang", [&](MetaStream& out) { Put(out, record); });

    const auto encipher = [](const std::string& text) {
        Bytes bytes(text.begin(), text.end());
        Blowfish cipher;
        cipher.InitDefaultKey();
        cipher.EncryptBuffer(bytes.data(), uint32_t(bytes.size() - bytes.size() % 8));
        return bytes;
    };
    return !seven.empty() && !last.empty() && !langres.empty() && !lang.empty() &&
           Save("lanreg", "seven", seven) && Save("lanreg", "last-number", last) &&
           Save("lanreg", "cut-short", cut(seven)) && Save("language_record", "older-line", langres) &&
           Save("language_record", "graph-line", lang) && Save("language_record", "older-line-cut-short", cut(langres)) &&
           Save("language_record", "graph-line-cut-short", cut(lang)) &&
           Save("enciphered_script", "main",
                encipher("local lines = {}\nfor i = 1, 4 do lines[i] = string.rep('a', i) end\n"
                         "function OnLoad() return table.concat(lines, ' ') end\nThreadStart(function() Yield() end)\n")) &&
           Save("enciphered_script", "tail-not-a-block", encipher("x = 1 + 2 -- seven")) &&
           Save("enciphered_script", "compiled-header", encipher(std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12)));
}

// A chore that embeds a look-at (a head turned to the camera, with an offset), whole and cut
// short, as a game's chore keeps one.
bool LookAtChoreSeeds()
{
    Bytes file;
    {
        Chore chore;
        chore.mName = String("look.chore");
        chore.mLength = 2.5f;
        auto* lookAt = static_cast<Procedural_LookAt*>(GetMetaClassDescription<Procedural_LookAt>()->New());
        if (lookAt == nullptr)
            return false;
        lookAt->mHostNode = String("head");
        lookAt->mTargetAgent = String("cam");
        lookAt->mTargetNode = String("lens");
        lookAt->mTargetOffset = Vector3(0.0f, 0.25f, 1.0f);
        // The engine writes animations without their values.
        lookAt->mValues.ClearElements();
        ChoreResource* resource = chore.AddResource();
        resource->mResName = String("look_at_cam.anm");
        resource->mbEmbedded = true;
        Ptr<HandleObjectInfo> entry =
            ObjCacheMgr::Get()->AddNewCachedObject(resource->mResName, static_cast<Animation*>(lookAt),
                                                   GetMetaClassDescription<Animation>());
        if (entry == nullptr)
            return false;
        resource->mhObject = entry;
        chore.AddAgent()->mAgentName = String("Guide");
        chore.mPtrAgents[0]->AddResource(0);
        file = choretest::WriteChore(chore, true);
    }
    ObjCacheMgr::Get()->PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
    return !file.empty() && Save("chore", "embedded-look-at", Framed({0}, file)) &&
           Save("chore", "embedded-look-at-cut", Framed({0}, Bytes(file.begin(), file.begin() + long(file.size() * 3 / 4))));
}

// The script_resources harness: byte 0 names the call (its place in ScriptResourcesFuzz.cpp's
// table), the rest is the file every name finds. The files are the seeds the other harnesses got
// above, without their own leading bytes, and sounds and a script made here.
bool ScriptResourceSeeds()
{
    struct FromHarness {
        uint8_t call;
        const char* harness;
        const char* seed;
        size_t skip;
        const char* name;
    };
    const FromHarness taken[] = {
        {0, "aud_header", "header-and-ogg", 0, "sound-aud"},
        {1, "voice_clip", "three-packets", 8, "sound-vox"},
        {6, "chore", "embedded-look-at", 1, "load-chore-look-at"},
        {7, "chore", "embedded-chore", 1, "preload-chore-embedded-chore"},
        {8, "scene", "written-plain", 0, "load-scene"},
        {9, "scene", "written-self-reference", 0, "preload-scene"},
        {11, "dlog", "every_class", 0, "load-dlog"},
        {13, "walk_boxes", "two-tris", 0, "load-wbox"},
        {19, "skeleton", "three-joints", 0, "load-skl"},
    };
    for (const FromHarness& t : taken) {
        const Bytes file = streamtest::ReadHostFile((gOut / t.harness / t.seed).string());
        if (file.size() <= t.skip || !Save("script_resources", t.name, Framed({t.call}, Bytes(file.begin() + long(t.skip), file.end()))))
            return false;
    }
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.05, 8000, 1), 1, 8000);
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.5, 0.3, 8000, 1), 1, 8000);
    const std::string script = "local t = {}\nfor i = 1, 3 do t[i] = Load('fuzz.chore') end\nprint(#t)\n";
    return Save("script_resources", "sound-wav", Framed({2}, Bytes(wav.begin(), wav.end()))) &&
           Save("script_resources", "sound-ogg", Framed({3}, Bytes(ogg.begin(), ogg.end()))) &&
           Save("script_resources", "script-file", Framed({4}, Bytes(script.begin(), script.end())));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-folder>\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    DebugOutputSetEcho(false);
    Meta::InitializeTypes();
    GetMetaClassDescription<FuzzItem>();
    GetMetaClassDescription<FuzzVec>();
    streamtest::ScratchFolder folder;
    ObjCacheMgr cache;
    const bool ok = MetaStreamSeed(folder) && ArchiveSeeds() && RewrittenArchiveSeed(folder) && ZipSeeds() &&
                    PropSeeds(folder) && VersRecordSeed(folder) && DescribedObjectSeed(folder) && ContainerSeed(folder) && ValueContainerSeeds(folder) &&
                    SkeletonAndWalkBoxSeeds(folder) && WalkBoxSeeds(folder) && SceneSeeds(folder) && AudioSeeds() &&
                    VoiceSeeds(folder) && AudSeeds(folder) && EncoderSeeds() && DialogSeeds() && DialogNodeSeeds() && DialogGraphSeeds() && dialogseeds::DialogElementSeeds(Save) && dialogseeds::DialogResourceSeeds(Save) &&
                    MovieSeeds() && EffectSeeds(folder) && ActingClassSeeds() && ChoreSeeds() &&
                    StyleSeeds() && PtableSeeds() && RulesSeeds() && DialogDescriptionSeeds() &&
                    resourceseeds::ResourceHeaderSeeds(Save) && LanguageSeeds(folder) && LookAtChoreSeeds() &&
                    ScriptResourceSeeds();
    return ok ? 0 : 1;
}
