#pragma once
// The record ids of the dialog graphs' lines: one unsigned 32-bit word holding the project that
// made the record (bits 21 to 31), the database that made it (bits 12 to 20) and its number in
// that database (bits 0 to 11). 0 means no record. The joining masks nothing, so callers keep
// every part within its range.

#include <cstdint>

inline constexpr uint32_t kLanguageProjectIDMax = 2047;
inline constexpr uint32_t kLanguageDatabaseIDMax = 511;
inline constexpr uint32_t kLanguageRecordNumberMax = 4095;

constexpr uint32_t MakeLanguageResID(uint32_t projectID, uint32_t databaseID, uint32_t recordNumber)
{
    return (projectID << 21) | (databaseID << 12) | recordNumber;
}

constexpr void SplitLanguageResID(uint32_t id, uint32_t& projectID, uint32_t& databaseID, uint32_t& recordNumber)
{
    projectID = id >> 21;
    databaseID = (id >> 12) & 0x1FFu;
    recordNumber = id & 0xFFFu;
}

constexpr uint32_t LanguageResDatabaseField(uint32_t id) { return (id >> 12) & 0x1FFu; }

// Each range ends at the largest value its field holds; 0 (and anything negative) is refused.
constexpr bool IsValidLanguageProjectID(int64_t id) { return id >= 1 && id <= kLanguageProjectIDMax; }
constexpr bool IsValidLanguageDatabaseID(int64_t id) { return id >= 1 && id <= kLanguageDatabaseIDMax; }
constexpr bool IsValidLanguageRecordNumber(int64_t number) { return number >= 1 && number <= kLanguageRecordNumberMax; }

// The project id that "ProjectSetID" set; 0 until a script sets it. The application hands it
// down whenever it changes.
uint32_t GetCurrentLanguageProjectID();
void SetCurrentLanguageProjectID(uint32_t id);
