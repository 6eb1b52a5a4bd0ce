// Seeds of the language and script readers: language registers and records, enciphered
// scripts, and the calls of the script functions that load files by name with a file for each.
#include "SeedWriters.h"

#include "SeedFiles.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageRegister.h"
#include "language/graph/LanguageRes.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "language/LocalizeInfo.h"
#include "platform/audio/ToneFiles.h"
#include "meta/Blowfish.h"
#include "resources/HandleMeta.h"
#include "sound/SoundMeta.h"

#include <limits>
#include <string>

namespace fuzzseeds {

// Language registers (the next number plain, and one at the end of the numbers), language records
// kept in files of their own (an older dialogs' line and a dialog graph line, each with a voice and
// a lip-sync name), each also cut short; and enciphered scripts: a game's main script, one whose
// tail is no whole block, and the enciphered form of a compiled chunk's header.
bool LanguageSeeds(streamtest::ScratchFolder& folder)
{
    const auto cut = [](Bytes bytes) {
        bytes.erase(bytes.end() - long(bytes.size() / 3), bytes.end());
        return bytes;
    };
    LanguageRegister reg;
    reg.miNextUniqueID = 7;
    const Bytes seven = WriteStream(folder, "seven.lanreg", [&](MetaStream& out) { Put(out, reg); });
    reg.miNextUniqueID = std::numeric_limits<int32_t>::max();
    const Bytes last = WriteStream(folder, "last.lanreg", [&](MetaStream& out) { Put(out, reg); });

    LanguageResource line;
    line.SetId(12);
    line.SetPrefix(String("GUIDE"));
    line.SetText(String("Mind the {pause}lantern, it is [quiet] hot."));
    line.SetAnimation(String("12.anm"));
    line.SetVoiceData(Handle<SoundData>(String("12.wav")));
    line.SetFlags(LanguageResource::eIsVoiced);
    const Bytes langres = WriteStream(folder, "12.langres", [&](MetaStream& out) { Put(out, line); });
    LanguageRes record;
    record.SetID(21);
    record.SetText(String("A line of the graph"), LocalizeInfo());
    record.SetPrefix(String("keeper"), LocalizeInfo());
    record.SetVoiceData(Handle<SoundData>(String("21.wav")));
    record.SetFlags(LanguageRes::eIsVoiced);
    const Bytes lang = WriteStream(folder, "21.lang", [&](MetaStream& out) { Put(out, record); });

    const auto encipher = [](const std::string& text) {
        Bytes bytes(text.begin(), text.end());
        Blowfish cipher;
        cipher.InitDefaultKey();
        cipher.EncryptBuffer(bytes.data(), uint32_t(bytes.size() - bytes.size() % 8));
        return bytes;
    };
    return !seven.empty() && !last.empty() && !langres.empty() && !lang.empty() &&
           Save("lanreg", "seven", seven) && Save("lanreg", "last-number", last) &&
           Save("lanreg", "cut-short", cut(seven)) && Save("language_record", "older-line", langres) &&
           Save("language_record", "graph-line", lang) && Save("language_record", "older-line-cut-short", cut(langres)) &&
           Save("language_record", "graph-line-cut-short", cut(lang)) &&
           Save("enciphered_script", "main",
                encipher("local lines = {}\nfor i = 1, 4 do lines[i] = string.rep('a', i) end\n"
                         "function OnLoad() return table.concat(lines, ' ') end\nThreadStart(function() Yield() end)\n")) &&
           Save("enciphered_script", "tail-not-a-block", encipher("x = 1 + 2 -- seven")) &&
           Save("enciphered_script", "compiled-header", encipher(std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12)));
}

// The script_resources harness: byte 0 names the call (its place in ScriptResourcesFuzz.cpp's
// table), the rest is the file every name finds. The files are the seeds the other harnesses got
// from the writers run before this one, without their own leading bytes, and sounds and a script
// made here.
bool ScriptResourceSeeds()
{
    struct FromHarness {
        uint8_t call;
        const char* harness;
        const char* seed;
        size_t skip;
        const char* name;
    };
    const FromHarness taken[] = {
        {0, "aud_header", "header-and-ogg", 0, "sound-aud"},
        {1, "voice_clip", "three-packets", 8, "sound-vox"},
        {6, "chore", "embedded-look-at", 1, "load-chore-look-at"},
        {7, "chore", "embedded-chore", 1, "preload-chore-embedded-chore"},
        {8, "scene", "written-plain", 0, "load-scene"},
        {9, "scene", "written-self-reference", 0, "preload-scene"},
        {11, "dlog", "every_class", 0, "load-dlog"},
        {13, "walk_boxes", "two-tris", 0, "load-wbox"},
        {19, "skeleton", "three-joints", 0, "load-skl"},
    };
    for (const FromHarness& t : taken) {
        const Bytes file = streamtest::ReadHostFile((gOut / t.harness / t.seed).string());
        if (file.size() <= t.skip || !Save("script_resources", t.name, Framed({t.call}, Bytes(file.begin() + long(t.skip), file.end()))))
            return false;
    }
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.05, 8000, 1), 1, 8000);
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.5, 0.3, 8000, 1), 1, 8000);
    const std::string script = "local t = {}\nfor i = 1, 3 do t[i] = Load('fuzz.chore') end\nprint(#t)\n";
    return Save("script_resources", "sound-wav", Framed({2}, Bytes(wav.begin(), wav.end()))) &&
           Save("script_resources", "sound-ogg", Framed({3}, Bytes(ogg.begin(), ogg.end()))) &&
           Save("script_resources", "script-file", Framed({4}, Bytes(script.begin(), script.end())));
}

} // namespace fuzzseeds
