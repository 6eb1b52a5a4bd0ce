// Seeds of the chore readers and what chores play: acting palette classes, style guides and
// their maps, chores, phoneme tables, rule sets, and a chore that embeds a look-at.
#include "SeedWriters.h"

#include "SeedFiles.h"
#include "animation/Procedural_LookAt.h"
#include "chore/ActingWriters.h"
#include "chore/ChoreWriters.h"
#include "chore/PhonemeTableWriters.h"
#include "chore/RuleWriters.h"
#include "chore/StyleGuideMapper.h"
#include "chore/StyleGuideWriters.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fuzzseeds {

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
    // Room for the seven below up front: growing it here draws a false array-bounds warning from GCC 12.
    seeds.reserve(7);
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

} // namespace fuzzseeds
