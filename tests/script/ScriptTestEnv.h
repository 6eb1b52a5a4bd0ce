#pragma once
// A game folder for script-manager tests: a fresh host folder mounted as the game data and save
// folder of a file system, preferences the test sets, and a console capture. Leaves the script
// manager with no state and its defaults back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ScriptRun.h"
#include "joints/ScriptJointsAlone.h"
#include "foundation/ConsoleCapture.h"
#include "meta/Blowfish.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace scripttest {

inline std::map<std::string, std::string>& Prefs()
{
    static std::map<std::string, std::string> prefs;
    return prefs;
}

inline bool ReadPref(const char* key, String& value)
{
    auto it = Prefs().find(key);
    if (it == Prefs().end())
        return false;
    value = it->second.c_str();
    return true;
}

// Enciphered form of a script, as the game's tools store it (the tail past whole blocks plain).
inline std::string Encipher(std::string text)
{
    Blowfish cipher;
    cipher.InitDefaultKey();
    cipher.EncryptBuffer(reinterpret_cast<uint8_t*>(text.data()), uint32_t(text.size() - text.size() % 8));
    return text;
}

class ScriptEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zarn-script-XXXXXX";
        mHost = mkdtemp(pattern);
        mDirectory = new DirectoryWin32(String("c:\\game\\"), String(mHost.c_str()));
        mFileSys.AddDirectory(mDirectory, false);
        mFileSys.SetSpecialDirectory(0, mDirectory);
        mFileSys.SetSpecialDirectory(2, mDirectory);
        Prefs().clear();
        mScriptJoints->ReadPreference = &ReadPref;
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        ScriptManager::SetScriptSource(nullptr);
        ScriptManager::SetScriptThreadsEnabled(true);
        ScriptManager::QueueScript(String(), false);
        ScriptFileAccess::SetUnrestricted(false);
        Prefs().clear();
        mFileSys.RemoveDirectoryA(mDirectory);
        delete mDirectory;
        std::error_code ec;
        std::filesystem::remove_all(mHost, ec);
    }

    void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(mHost + "/" + name, std::ios::binary);
        out << bytes;
    }
    void WriteScript(const std::string& name, const std::string& text) { WriteFile(name, Encipher(text)); }

    // Runs a chunk on the state, protected; the error message or "".
    std::string Run(const std::string& chunk) { return RunChunk(ScriptManager::GetLuaState(), chunk); }
    // A global's text through tostring.
    std::string Global(const char* name) { return GlobalText(ScriptManager::GetLuaState(), name); }
    std::vector<std::string> Command(const char* text)
    {
        std::vector<std::string> out;
        for (const String& s : ScriptManager::ExecuteCommand(String(text)))
            out.emplace_back(s.c_str());
        return out;
    }
    std::vector<std::string> LinesOn(const char* channel) const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            if (line.channel == channel)
                out.push_back(line.text);
        return out;
    }

    std::string mHost;
    FileSysBase mFileSys;
    DirectoryWin32* mDirectory = nullptr;
    ConsoleCapture mCapture;
    ScriptJointsAlone mScriptJoints;
};

} // namespace scripttest
