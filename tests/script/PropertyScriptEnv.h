#pragma once
// A script state over the real object cache and real property sets: a small tree of sets held by
// the cache (child.prop with the parents left.prop and right.prop, right.prop with the parent
// grand.prop), each a global table of the same name, and helpers that run command text and
// drain the property-set changes as the frame loop does.

#include "ScriptThreadEnv.h"

#include "foundation/Vector3.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptCacheLinks.h"

#include <string>
#include <vector>

namespace scripttest {

class PropertyScriptEnv : public ScriptThreadEnv {
protected:
    void SetUp() override
    {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GetMetaClassDescription<Vector3>();
        GetMetaClassDescription<Symbol>();
        GameClock::SetFrameNumberForTest(0);
        mpCache = new ObjCacheMgr();
        ScriptThreadEnv::SetUp();
    }
    void TearDown() override
    {
        PropertySet::ProcessAllModified();
        ScriptThreadEnv::TearDown();
        mSets.clear();
        delete mpCache;
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    // A new empty set held by the cache (never purged) and the global of the name's stem.
    PropertySet& Make(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        mSets.emplace_back(mpCache->AddCachedObject<PropertySet>(String(name), set));
        mSets.back().GetHandleObjectInfo()->SetNonPurgable(true);
        std::string global = name;
        global.resize(global.find('.'));
        EXPECT_EQ(Run(global + " = Load('" + name + "')"), "");
        return *set;
    }
    Handle<PropertySet> HandleOf(const char* name) { return Handle<PropertySet>(String(name)); }

    // child -> left, right; right -> grand. Shared is in every set but child.
    void MakeTree()
    {
        PropertySet& grand = Make("grand.prop");
        PropertySet& right = Make("right.prop");
        PropertySet& left = Make("left.prop");
        PropertySet& child = Make("child.prop");
        grand.SetKeyValue(Symbol("Shared"), 9);
        grand.SetKeyValue(Symbol("Grand Only"), 8);
        right.SetKeyValue(Symbol("Shared"), 3);
        right.SetKeyValue(Symbol("Right Only"), 4);
        left.SetKeyValue(Symbol("Shared"), 1);
        left.SetKeyValue(Symbol("Left Only"), 2);
        child.SetKeyValue(Symbol("Own"), 5);
        right.AddParent(HandleOf("grand.prop"), false);
        child.AddParent(HandleOf("left.prop"), false);
        child.AddParent(HandleOf("right.prop"), false);
        PropertySet::ProcessAllModified();
        mCapture.Clear();
    }

    // The command's results, each through tostring, joined by commas.
    std::string Eval(const std::string& command)
    {
        const std::vector<std::string> results = Command(command.c_str());
        std::string joined;
        for (size_t i = 0; i < results.size(); ++i)
            joined += (i > 0 ? "," : "") + results[i];
        return joined;
    }
    static void Drain() { PropertySet::ProcessAllModified(); }

    ObjCacheMgr* mpCache = nullptr;
    std::vector<Handle<PropertySet>> mSets;
};

} // namespace scripttest
