#pragma once
// The language suite's game folder with the older dialogs' databases: a test-side writer fills a
// database (the engine adds no records), writes it as a "langdb" file and can damage the bytes.
// The game's database is released after every test.

#include "LanguageTestEnv.h"

#include "animation/PlaybackController.h"
#include "language/scripted/LanguageDatabase.h"
#include "sound/SoundMeta.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace languagetest {

struct RecordSpec {
    int32_t id;
    const char* prefix = "";
    const char* text = "";
    const char* animation = "";
    const char* voice = "";
    uint32_t flags = 0;
};

class LegacyLanguageEnv : public LanguageEnv {
protected:
    void SetUp() override
    {
        LanguageEnv::SetUp();
        LegacyLanguageMeta::RegisterTypes();
    }
    void TearDown() override
    {
        LanguageDatabase::ReleaseGameLangDB();
        PlaybackController::KillAll();
        LanguageEnv::TearDown();
    }

    static void Fill(LanguageDatabase& database, std::initializer_list<RecordSpec> records)
    {
        for (const RecordSpec& spec : records) {
            LanguageResource& record = database.mLanguageResources[spec.id];
            record.SetId(spec.id);
            record.SetPrefix(String(spec.prefix));
            record.SetText(String(spec.text));
            record.SetAnimation(String(spec.animation));
            if (spec.voice[0] != 0)
                record.SetVoiceData(Handle<SoundData>(String(spec.voice)));
            record.SetFlags(spec.flags);
        }
    }
    void WriteDatabase(const char* name, std::initializer_list<RecordSpec> records)
    {
        LanguageDatabase database;
        Fill(database, records);
        WriteResource(name, database);
    }
    // The three records most tests use.
    void WriteStandard(const char* name, const char* textOf1 = "Hello.")
    {
        WriteDatabase(name, {{1, "GUIDE", textOf1}, {17, "BOY", "[quietly] Seventeen."}, {42, "GUIDE", "The answer."}});
    }
    std::string HostPath(const char* name) const { return mHost + "/" + name; }
    std::vector<char> ReadBytes(const char* name) const
    {
        std::ifstream in(HostPath(name), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteBytes(const char* name, const std::vector<char>& bytes) const
    {
        std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The offset of the first occurrence of a byte pattern; npos when absent.
    static size_t Find(const std::vector<char>& bytes, const std::string& pattern)
    {
        const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
    }
    static void PutU32(std::vector<char>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (8 * i));
    }
    LanguageDatabase* Game() { return LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB()); }
};

}  // namespace languagetest
