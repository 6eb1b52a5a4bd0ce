#pragma once
// Small resources of the described types, made with the engine's classes and written by their
// own serializers: a texture header without image data, a chore header without resources or
// agents, a rule set of two rules and an actor map. Header-only, so that the fuzz seed writer
// uses them too.

#include "chore/ActingWriters.h"
#include "chore/Chore.h"
#include "chore/RuleWriters.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "render/textures/ZarnTexture.h"

#include <vector>

namespace resourcewriters {

using streamtest::Bytes;

template <class T>
Bytes Write(T& object)
{
    return actingtest::WriteObject(&object, GetMetaClassDescription<T>(), "c:\\save\\resource.bin");
}

inline void FillTexture(ZarnTexture& texture)
{
    texture.mName = "wall.d3dtx";
    texture.mImportName = "wall.tga";
    texture.mbIsWrapU = false;
    texture.mWidth = 4;
    texture.mHeight = 2;
    texture.mAlphaMode = ZarnTexture::eTxAlphaTest;
    texture.mTextureDataFormats = Flags(0);
    texture.mDetailMapBrightness = 0.5f;
}

inline void FillChore(Chore& chore)
{
    chore.mName = "wave.chore";
    chore.mLength = 2.5f;
    chore.mbEndPause = true;
    chore.mRenderDelay = 3;
    chore.mChoreSceneFile = "stage.scene";
}

// The run-once door and a rule that turns a lamp on when the door is open.
inline void FillRules(Rules& rules)
{
    ruletest::FillDoorRule(*rules.AddRule(String("OpenDoor")));
    Rule& lamp = *rules.AddRule(String("LampOn"));
    ruletest::Key(ruletest::Item(lamp.mConditions, LogicGroup::kGameLogicName), "Door Open", true);
    ruletest::Key(ruletest::Item(lamp.mActions, LogicGroup::kGameLogicName), "Lamp On", true);
}

inline void FillMapper(ActorAgentMapper& mapper)
{
    mapper.mActorAgentMap.SetKeyValue(Symbol("Maya"), String("Maya_Agent"));
    mapper.mActionActors.insert(String("Maya"));
}

struct WrittenFixture {
    const char* mpExtension;
    Bytes mBytes;
};

// The texture header, the chore header, the two rules and the actor map, written.
inline std::vector<WrittenFixture> WriteFixtures()
{
    ZarnTexture texture;
    FillTexture(texture);
    Chore chore;
    FillChore(chore);
    Rules rules;
    FillRules(rules);
    ActorAgentMapper mapper;
    FillMapper(mapper);
    return {{"d3dtx", Write(texture)}, {"chore", Write(chore)}, {"rules", Write(rules)}, {"aam", Write(mapper)}};
}

} // namespace resourcewriters
