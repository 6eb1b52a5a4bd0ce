#pragma once
// The language suite's game folder with the dialog graphs' language data: a test-side writer
// fills databases with localized records and writes them as "landb" files (or damages their
// bytes); the current project is the test's own; dialog graphs on disk are stand-ins that the
// graph joint serves from a map of name to database.

#include "LanguageTestEnv.h"

#include "animation/PlaybackController.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResID.h"
#include "language/LanguageTable.h"
#include "sound/SoundMeta.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace languagetest {

inline LocalizeInfo Language(const char* name)
{
    LocalizeInfo info;
    info.SetLanguage(uint8_t(LanguageIndexFromName(String(name))));
    return info;
}

struct LineSpec {
    uint32_t number;
    const char* english;
    const char* french;
    uint32_t flags = 0;
};

class DialogLanguageEnv : public LanguageEnv {
protected:
    void SetUp() override
    {
        LanguageEnv::SetUp();
        LanguageDialogMeta::RegisterTypes();
        LanguageDB::ForgetGraphNames();
        // The game's project, as a script sets it.
        SetCurrentLanguageProjectID(1);
        sTest = this;
        // The graphs here are stand-ins the tests name: no database knows a graph that owns it.
        mLanguageJoints->GetOwnerDlgName = [](const LanguageDB&) { return String(); };
        mLanguageJoints->GetGraphLanguageDB = [](const String& name) -> LanguageDB* {
            sTest->mGraphsAsked.emplace_back(name.c_str());
            if (auto it = sTest->mGraphs.find(name.c_str()); it != sTest->mGraphs.end())
                return it->second;
            // A graph loads once and stays, as in the object cache.
            auto maker = sTest->mGraphMakers.find(name.c_str());
            if (maker == sTest->mGraphMakers.end())
                return nullptr;
            auto& loaded = sTest->mLoadedGraphs[name.c_str()];
            if (loaded == nullptr) {
                loaded = std::make_unique<LanguageDB>();
                maker->second(*loaded);
            }
            return loaded.get();
        };
        mListCount = LanguageDB::GetList().GetCount();
    }
    void TearDown() override
    {
        PlaybackController::KillAll();
        mLoadedGraphs.clear();
        LanguageDB::ForgetGraphNames();
        SetCurrentLanguageProjectID(0);
        LanguageEnv::TearDown();
        EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount) << "a database outlived its test";
    }

    // Records "<number>" of the database: english and french entries, prefix GUIDE.
    static void Fill(LanguageDB& database, uint32_t project, int32_t databaseID, std::initializer_list<LineSpec> lines)
    {
        database.miUniqueID = databaseID;
        database.mProjectID = project;
        for (const LineSpec& line : lines) {
            const uint32_t id = MakeLanguageResID(project, uint32_t(databaseID), line.number);
            LanguageRes& record = database.mLanguageResources[ULong32(id)];
            record.SetID(id);
            record.SetFlags(line.flags);
            record.SetPrefix(String("guide"), Language("english"));
            record.SetText(String(line.english), Language("english"));
            record.SetPrefix(String("guide"), Language("french"));
            record.SetText(String(line.french), Language("french"));
            database.miNextUniqueID = int32_t(std::max<uint32_t>(uint32_t(database.miNextUniqueID), line.number + 1));
        }
    }
    // Project 1, database 3, records 1 to 3 in english and french.
    static void FillStandard(LanguageDB& database)
    {
        Fill(database, 1, 3,
             {{1, "Hello.", "Bonjour."}, {2, "Goodbye.", "Au revoir."}, {3, "{linelength 2} ...", "...", 0x10}});
    }
    void WriteStandard(const char* name)
    {
        LanguageDB database;
        FillStandard(database);
        WriteResource(name, database);
    }

    // Writes an object with its body left plain, so that tests can find and damage its bytes.
    template <class T>
    void WritePlain(const char* name, T& object)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        out.SetPlainBody();
        ASSERT_EQ(Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out),
                  eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    std::string HostPath(const std::string& name) const { return mHost + "/" + name; }
    std::vector<char> ReadBytes(const std::string& name) const
    {
        std::ifstream in(HostPath(name), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteBytes(const std::string& name, const std::vector<char>& bytes) const
    {
        std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string U32(uint32_t value)
    {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[size_t(i)] = char(value >> (8 * i));
        return bytes;
    }
    static size_t Find(const std::vector<char>& bytes, const std::string& pattern)
    {
        const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
    }
    bool Said(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    static inline DialogLanguageEnv* sTest = nullptr;
    // Graphs already loaded, and graphs that load when first asked for.
    std::map<std::string, LanguageDB*> mGraphs;
    std::map<std::string, std::function<void(LanguageDB&)>> mGraphMakers;
    std::map<std::string, std::unique_ptr<LanguageDB>> mLoadedGraphs;
    std::vector<std::string> mGraphsAsked;
    int32_t mListCount = 0;
};

}  // namespace languagetest
