#pragma once
// A game folder (the script suite's: a file system whose game data folder is a fresh host folder),
// a live script state, an object cache with the engine's preference set "prefs.prop" in it, and
// the language joints the tests reach.

#include "script/ScriptThreadEnv.h"

#include "joints/ScopedJoints.h"

#include "language/LanguageMeta.h"
#include "language/LanguageJoints.h"
#include "language/Subtitle.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "sound/Sound.h"
#include "animation/FakeResourceBinding.h"

#include <filesystem>
#include <initializer_list>
#include <memory>

namespace languagetest {

class LanguageEnv : public scripttest::ScriptThreadEnv {
protected:
    void SetUp() override
    {
        ScriptThreadEnv::SetUp();
        Meta::InitializeTypes();
        // Where the chores and the older dialogs would answer, no acting command names a channel
        // and no dialog runs; no engine holds the open localizations.
        mLanguageJoints->ParseActingCommandChannel = [](const String&, const String&) { return 3; };
        mLanguageJoints->GetCurrentDialogInstanceID = []() -> int32_t { return -1; };
        mLanguageJoints->SetLocalizationOpen = [](const String&, bool) {};
        mCache = std::make_unique<ObjCacheMgr>();
        auto* prefs = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        mPrefs = Handle<PropertySet>(mCache->AddCachedObject(String("prefs.prop"), prefs));
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    void TearDown() override
    {
        mPrefs.Reset();
        mCache->ClearNonPurgableFlags();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
        ScriptThreadEnv::TearDown();
    }

    // The names of the sound data playing under the controller, oldest first.
    static std::vector<std::string> SoundsUnder(const PlaybackController* controller)
    {
        std::vector<std::string> names;
        for (const Sound* sound = Sound::GetList().GetHead(); sound != nullptr; sound = Sound::List::Next(sound)) {
            if (sound->mpController.Get() == controller)
                names.emplace_back(sound->mhData.GetObjectName().c_str());
        }
        return names;
    }

    // The subtitles shown under the controller, oldest first.
    static std::vector<const Subtitle*> SubtitlesUnder(const PlaybackController* controller)
    {
        std::vector<const Subtitle*> shown;
        for (const Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (s->mpController.Get() == controller)
                shown.push_back(s);
        }
        return shown;
    }

    PropertySet& Prefs() { return *mPrefs.GetObject(); }
    void SetOpenLocalizations(std::initializer_list<const char*> names)
    {
        Set<String> set;
        for (const char* name : names)
            set.insert(String(name));
        Prefs().SetKeyValue(Symbol("Open Localizations"), set);
    }
    Set<String> OpenLocalizations()
    {
        Set<String> set;
        Prefs().GetKeyValue(Symbol("Open Localizations"), set);
        return set;
    }
    // Writes an object through its type's serializer as a file of the game folder.
    template <class T>
    void WriteResource(const char* name, T& object)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        ASSERT_EQ(Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out),
                  eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    void MakeFolder(const std::string& relative) { std::filesystem::create_directories(mHost + "/" + relative); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            out.push_back(line.text);
        return out;
    }

    std::unique_ptr<ObjCacheMgr> mCache;
    // What the code here calls in the rooms above it; tests that reach a joint fill it.
    ScopedJoints<LanguageJoints> mLanguageJoints;
    Handle<PropertySet> mPrefs;
};

} // namespace languagetest
