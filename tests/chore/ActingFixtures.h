#pragma once
// The acting suites' fixture: types registered, a live object cache, a scratch folder mounted as
// the file system, captured console lines, and a concrete owner of overridable keys to stand for
// the style guide at the top of the tree.

#include "ActingWriters.h"

#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActingPaletteClass.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actingtest {

class TopOwner : public ActingOverridablePropOwner {
public:
    TopOwner() = default;
    explicit TopOwner(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}
    ~TopOwner() override = default;
};

class ActingTest : public ::testing::Test {
protected:
    ActingTest()
    {
        Meta::InitializeTypes();
        mCache = std::make_unique<ObjCacheMgr>();
        mCapture.Clear();
    }
    ~ActingTest() override
    {
        mCache->ClearNonPurgableFlags();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    // A property set in the cache under the name (as the engine preferences are).
    PropertySet* CachedSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        mCache->AddCachedObject(String(name), set);
        return set;
    }

    // Console lines without their channel, in order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            out.push_back(line.text);
        return out;
    }

    static int ParentCount(const ActingOverridablePropOwner& owner)
    {
        return int(owner.GetOverridableProps().GetParentList().size());
    }
    static bool HasOnlyParent(const ActingOverridablePropOwner& owner, const ActingOverridablePropOwner& parent)
    {
        const PropertySet::ParentList& parents = owner.GetOverridableProps().GetParentList();
        return parents.size() == 1 && parents.front().GetObject() == &parent.GetOverridableProps();
    }

    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    std::unique_ptr<ObjCacheMgr> mCache;
};

} // namespace actingtest
