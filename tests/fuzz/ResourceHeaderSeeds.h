#pragma once
// Seeds of the resource_headers harness: the first byte picks the type in the harness's order
// (0 anm, 1 prop, 4 langdb, 5 d3dtx, 6 chore, 7 rules, 8 aam), the rest is a file written by the
// type's own serializer; each whole and cut short.

#include "app/ResourceHeaderWriters.h"
#include "animation/Animation.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "resources/PropertySet.h"

#include <string>
#include <vector>

namespace resourceseeds {

using streamtest::Bytes;

template <class SaveFn>
bool ResourceHeaderSeeds(SaveFn save)
{
    Animation animation;
    animation.mLength = 1.5f;
    PropertySet props;
    props.SetKeyValue(Symbol("Volume"), 0.5f);
    LanguageDatabase database;
    database.mLanguageResources[12].mId = 12;
    database.mLanguageResources[12].mText = "Hello there.";
    const std::vector<resourcewriters::WrittenFixture> fixtures = resourcewriters::WriteFixtures();
    struct Seed {
        uint8_t mType;
        const char* mpName;
        Bytes mBytes;
    };
    std::vector<Seed> seeds = {
        {0, "anm", resourcewriters::Write(animation)},
        {1, "prop", resourcewriters::Write(props)},
        {4, "langdb", resourcewriters::Write(database)},
    };
    // The fixtures in the harness's order from 5 on.
    uint8_t type = 5;
    for (const resourcewriters::WrittenFixture& fixture : fixtures)
        seeds.push_back({type++, fixture.mpExtension, fixture.mBytes});
    for (const auto& seed : seeds) {
        if (seed.mBytes.size() < 8)
            return false;
        Bytes whole;
        whole.push_back(seed.mType);
        for (uint8_t byte : seed.mBytes)
            whole.push_back(byte);
        Bytes cut;
        for (size_t i = 0; i < whole.size() * 2 / 3; ++i)
            cut.push_back(whole[i]);
        if (!save("resource_headers", seed.mpName, whole) ||
            !save("resource_headers", (std::string(seed.mpName) + "-cut").c_str(), cut))
            return false;
    }
    return true;
}

} // namespace resourceseeds
