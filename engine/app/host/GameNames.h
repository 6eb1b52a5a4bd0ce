#pragma once
// The names the game presents itself under (its name, the friendly name, the save data's name and
// comment), its project id, whether it permits manual saves, and the executable's path. Texts are
// bounded: a longer one is cut, never run past its buffer. Main thread only.

#include "foundation/String.h"

#include <cstddef>
#include <cstdint>

class GameNames {
public:
    static constexpr size_t kGameNameBytes = 512, kSaveDataGameNameBytes = 128, kSaveDataCommentBytes = 64;
    static void SetGameName(const char* text);
    static void SetFriendlyName(const char* text);
    static void SetSaveDataGameName(const char* text);
    static void SetSaveDataComment(const char* text);
    static const char* GetGameName();
    static const char* GetFriendlyName();
    static const char* GetSaveDataGameName();
    static const char* GetSaveDataComment();
    static const char* GetProjectName() { return ""; }
    // The id the language database and dialogs stamp into the records they make.
    static void SetProjectID(int32_t id);
    static int32_t GetProjectID() { return sProjectID; }
    static void SetPermitsManualSaves(bool permits) { sbPermitsManualSaves = permits; }
    static bool GetPermitsManualSaves() { return sbPermitsManualSaves; }
    static void SetExecutablePath(const char* path);
    static const String& GetExecutablePath();
    // The executable's file name (after its last separator).
    static String GetExecutableFileName();
    // GetMainModulePath stays with the rest of this interface, though nothing in the engine calls it.
    static const char* GetMainModulePath();

private:
    static int32_t sProjectID;
    static bool sbPermitsManualSaves;
};
