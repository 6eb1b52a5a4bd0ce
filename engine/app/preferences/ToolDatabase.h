#pragma once
// The authoring tool's database connection as the engine sees it: only by the names of its
// settings. There is never a connection here, so the queries answer as for an absent database and
// the language and rules code fall back to local data. The passwords among the names are names
// only: nothing here reads, stores or prints a password.

#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>

// "SQL Use Only Local Database" from the engine's preferences, parents searched; false without
// preferences or without the key.
bool GetPrefSQLUseOnlyLocalDatabase();

class ToolDatabase {
public:
    static constexpr uint32_t kEscapeBufferSize = 4096;
    // The most characters an escaped text holds before its terminating zero is placed; a doubled
    // quote may take it one past this.
    static constexpr uint32_t kEscapeStopAt = kEscapeBufferSize - 2;

    static bool IsOpen() { return false; }
    static void Update() {}
    static bool HasConnection() { return spConnection != nullptr; }

    static void Initialize();
    static void ReleaseBuffers();

    static void* GetConnection() { return spConnection; }
    static const String& GetFirstText() { return sFirstText; }
    static void SetFirstText(const String& text) { sFirstText = text; }
    static int32_t GetIdentifier() { return sIdentifier; }
    static bool HasBothNumbers() { return sFirstNumber >= 1 && sSecondNumber >= 1; }
    static int32_t GetFirstNameCount() { return int32_t(sFirstNames.size()); }
    // The empty text past the end.
    static const String& GetFirstName(int32_t index);
    static const String& GetSecondName(int32_t index);
    // Whether the work buffers exist (tests).
    static bool HasWorkBuffers() { return spWorkBuffer != nullptr && spLargeWorkBuffer != nullptr; }

    // Prepares a text for a single-quoted SQL literal: every quote doubled, cut so that at most
    // 4095 characters come out (see kEscapeStopAt).
    static void EscapeQuotes(const String& text, String& result);

    // "Preferences\tool_sql.prop" in the tool folder, holding only "SQL Use Only Local Database"
    // set to true. False when it cannot be written.
    static bool WriteDefaultSettings();

    // The setting names in their order (the tool owns all but the local-only switch).
    static const String* const* GetSettingNames(size_t& count);

private:
    static void* spConnection;
    static String sFirstText;
    static String sSecondText;
    static int32_t sFirstNumber;
    static int32_t sSecondNumber;
    static int32_t sIdentifier;
    static char* spWorkBuffer;
    static char* spLargeWorkBuffer;
    static char* spEscapeBuffer;
    static Set<String> sFirstNames;
    static Set<String> sSecondNames;
};
