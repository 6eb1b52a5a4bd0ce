#pragma once
// The chore suites' fixture: types registered, a live object cache, a scratch folder mounted as
// the file system, captured console lines; and reading a chore from bytes.

#include "ChoreWriters.h"

#include "animation/AnimationJoints.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/Style.h"
#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace choretest {

using streamtest::Bytes;

class ChoreTest : public ::testing::Test {
protected:
    ChoreTest()
    {
        Meta::InitializeTypes();
        mCache = std::make_unique<ObjCacheMgr>();
        // Values of an agent with a style go through its style, as in the game.
        mAnimationJoints->HasStyle = &Style::HasStyle;
        mAnimationJoints->AddStyledValue = &Style::AddStyledValue;
        mAnimationJoints->RemoveStyledController = &Style::RemoveStyledController;
        // No agent here walks: walk animators lie above the chores.
        mAnimationJoints->HasWalkForwardAnimation = [](Agent&) { return false; };
    }
    ~ChoreTest() override
    {
        ChoreResource::sWriteVersion = 1;
        mCache->ClearNonPurgableFlags();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    std::unique_ptr<ObjCacheMgr> mCache;
    ScopedJoints<AnimationJoints> mAnimationJoints;
};

// A memory file that says, as an archive entry would, whether its objects carry section sizes.
class EntryFile : public FileMemory {
public:
    explicit EntryFile(bool sections) : mbSections(sections) {}
    bool IsSecondOptionClear() override { return mbSections; }

private:
    bool mbSections;
};

// True when the chore was read whole.
inline bool ReadChore(const Bytes& bytes, Chore& chore, bool sections = true)
{
    auto* file = new EntryFile(sections);
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream in;
    if (!in.OpenRead(file, String("test.chore")))
        return false;
    const bool read =
        Meta::PerformOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOp_Serialize, &in) != eMetaOp_Fail;
    return in.Close() && read;
}

} // namespace choretest
