// Seeds of the scene readers: skeletons, a scene as the engine writes it, and walk boxes as the
// engine and as a tool store them.
#include "SeedWriters.h"

#include "SeedFiles.h"
#include "meta/MetaSArray.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"
#include "scene/SkeletonFixture.h"

#include <initializer_list>
#include <limits>
#include <string>

namespace fuzzseeds {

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

} // namespace fuzzseeds
