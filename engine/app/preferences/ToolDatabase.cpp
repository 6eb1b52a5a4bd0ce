/*
 * Keeps the static state of a database link that stays unconnected: texts, numbers, name sets and
 * work buffers. Initialize resets the scalar state and makes the two work buffers, EscapeQuotes
 * makes its own buffer on first use, and ReleaseBuffers frees all three. Apart from that state, it
 * answers the local-only preference and writes a default settings file through
 * WriteToolPreferenceFile.
 */
#include "app/preferences/ToolDatabase.h"

#include "app/preferences/EngineSettingNames.h"
#include "app/GameEngineState.h"
#include "app/preferences/ToolPreferenceFile.h"
#include "foundation/Heap.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"

namespace {

const String kSQLDatabaseName("SQL Database Name");
const String kSQLUserName("SQL User Name");
const String kSQLPassword("SQL Password");
const String kSQLPort("SQL Port");
const String kSQLServerName("SQL Server Name");
const String kSSHTunnelUsername("SSH Tunnel Username");
const String kSSHTunnelPassword("SSH Tunnel Password");
const String kSSHTunnelHost("SSH Tunnel Host");
const String kDefaultServerName("localhost");
const String kSSHTunnelingEnabled("SSH Tunneling Enabled");
const String kSSHTunneledServerName("SSH Tunneled Server Name");

constexpr uint32_t kWorkBufferSize = 4096;
constexpr uint32_t kLargeWorkBufferSize = 8192;

// The set is walked from its start, so an index means a position in the set's order and shifts
// when a name is inserted before it. The shared empty text lets a bad index still return a valid
// reference.
const String& NameAt(const Set<String>& names, int32_t index)
{
    static const String empty;
    if (index < 0 || size_t(index) >= names.size())
        return empty;
    auto it = names.begin();
    for (int32_t i = 0; i < index; ++i)
        ++it;
    return *it;
}

// Takes the pointer by reference to null it, because Initialize and EscapeQuotes allocate only
// when they find null.
void FreeBuffer(char*& buffer)
{
    HeapDeleteArray(buffer);
    buffer = nullptr;
}

void FillToolSettings(PropertySet& set) { set.SetKeyValue(Symbol(EngineSettingNames::kSQLUseOnlyLocalDatabase), true); }

}  // namespace

void* ToolDatabase::spConnection = nullptr;
String ToolDatabase::sFirstText;
String ToolDatabase::sSecondText;
int32_t ToolDatabase::sFirstNumber = 0;
int32_t ToolDatabase::sSecondNumber = 0;
int32_t ToolDatabase::sIdentifier = -1;
char* ToolDatabase::spWorkBuffer = nullptr;
char* ToolDatabase::spLargeWorkBuffer = nullptr;
char* ToolDatabase::spEscapeBuffer = nullptr;
Set<String> ToolDatabase::sFirstNames;
Set<String> ToolDatabase::sSecondNames;

bool GetPrefSQLUseOnlyLocalDatabase()
{
    const PreferenceSet* prefs = GameEngineState::GetPrefs();
    // The key must hold a bool; an int32_t 1 there still gives false.
    return prefs != nullptr && prefs->Get<bool>(EngineSettingNames::kSQLUseOnlyLocalDatabase.CStr(), false);
}

// May be called again: buffers that exist are kept, while texts, numbers and the identifier go
// back to their starting values. The two name sets are not cleared.
void ToolDatabase::Initialize()
{
    sFirstNumber = 0;
    sSecondNumber = 0;
    sFirstText = String();
    sSecondText = String();
    sIdentifier = -1;
    if (spWorkBuffer == nullptr)
        spWorkBuffer = static_cast<char*>(HeapNewArray(kWorkBufferSize));
    if (spLargeWorkBuffer == nullptr)
        spLargeWorkBuffer = static_cast<char*>(HeapNewArray(kLargeWorkBufferSize));
}

void ToolDatabase::ReleaseBuffers()
{
    FreeBuffer(spWorkBuffer);
    FreeBuffer(spLargeWorkBuffer);
    FreeBuffer(spEscapeBuffer);
}

const String& ToolDatabase::GetFirstName(int32_t index) { return NameAt(sFirstNames, index); }
const String& ToolDatabase::GetSecondName(int32_t index) { return NameAt(sSecondNames, index); }

// Turns it's into it''s. The output is built in a shared static buffer, so calls must not overlap.
// Without that buffer the result is empty.
void ToolDatabase::EscapeQuotes(const String& text, String& result)
{
    if (spEscapeBuffer == nullptr)
        spEscapeBuffer = static_cast<char*>(HeapNewArray(kEscapeBufferSize));
    if (spEscapeBuffer == nullptr) {
        result = String();
        return;
    }
    const char* in = text.CStr();
    const uint32_t size = text.Length();
    char* out = spEscapeBuffer;
    uint32_t written = 0;
    // The check before each character leaves room for a doubled quote and the terminating zero.
    for (uint32_t i = 0; i < size && in[i] != '\0' && written < kEscapeStopAt; ++i) {
        out[written++] = in[i];
        if (in[i] == '\'')
            out[written++] = '\'';
    }
    out[written] = '\0';
    result.AssignChars(out, written);
}

bool ToolDatabase::WriteDefaultSettings() { return WriteToolPreferenceFile("tool_sql.prop", FillToolSettings); }

const String* const* ToolDatabase::GetSettingNames(size_t& count)
{
    // Holds pointers to the strings above, so the caller gets a view that it must not free.
    static const String* const names[] = {
        &kSQLDatabaseName,   &kSQLUserName,       &kSQLPassword,
        &kSQLPort,           &kSQLServerName,     &EngineSettingNames::kSQLUseOnlyLocalDatabase,
        &kSSHTunnelUsername, &kSSHTunnelPassword, &kSSHTunnelHost,
        &kDefaultServerName, &kSSHTunnelingEnabled, &kSSHTunneledServerName,
    };
    count = sizeof(names) / sizeof(names[0]);
    return names;
}
