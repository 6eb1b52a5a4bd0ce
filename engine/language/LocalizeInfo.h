#pragma once
// The key of a localized entry and of the active localization: one word holding a language index
// in its low byte (LanguageTable.h) and, in bits 8 to 31, one bit per localization index of a
// LocalizationRegistry.

#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/String.h"

#include <cstdint>

class LocalizationRegistry;

// The languages the open localizations name, in the order lines look in them: a line reads from
// the first that has it.
struct OpenLanguages {
    static constexpr int kMax = 15;
    uint8_t mLanguages[kMax] = {};
    int mCount = 0;
};

class LocalizeInfo {
public:
    LocalizeInfo() = default;
    explicit LocalizeInfo(uint32_t word) : mFlags(int32_t(word)) {}

    uint32_t GetWord() const { return mFlags.Get(); }
    void Clear() { mFlags = Flags(); }
    int GetLanguage() const { return int(mFlags.Get() & 0xFFu); }
    void SetLanguage(uint8_t language);
    void ClearLocalizations() { mFlags.mFlags &= 0xFF; }
    // Indices outside 0 to 23 are never set.
    bool HasLocalization(int index) const;
    void SetLocalization(int index, bool on);

    // How well this entry's key fits the active one: 0 when the languages differ or this key has
    // a localization the active one lacks, else 1 + the number of this key's localizations.
    int MatchScore(const LocalizeInfo& active) const;
    // The active localization from the preference "Open Localizations": the first language name
    // of the set (in its order) sets the language, any other name (lower-cased) its localization
    // bit, registered when new. The open languages are listed in languages when given.
    void ComputeActive(LocalizationRegistry& registry, OpenLanguages* languages = nullptr);

    // One name: a language, else a registered localization, else (when allowed) a newly
    // registered one. False, word unchanged, when none of these.
    bool ParseToken(LocalizationRegistry& registry, const String& name, bool allowRegistering);
    bool ParseTokens(LocalizationRegistry& registry, const DCArray<String>& names, bool allowRegistering);
    // Whether every name is known, without registering or changing this key.
    bool ValidateTokens(LocalizationRegistry& registry, const DCArray<String>& names) const;

    // Appends the language name (empty for no language), then the names of the set
    // localizations in byte order.
    void ToTokens(const LocalizationRegistry& registry, DCArray<String>& out) const;
    // Appends the tokens, the delimiter and one space before each but the first.
    void ToText(const LocalizationRegistry& registry, String& out, char delimiter) const;
    // Adds what the tokens before the last delimiter name (trimmed, lower-cased, two characters
    // or more); keeps the old word unless every such token is known. Registers nothing.
    void FromText(const LocalizationRegistry& registry, const String& text, char delimiter);
    // The same localizations under another registry's indices; false, with the bit left out,
    // for a name the other registry lacks.
    bool TranslateRegistry(const LocalizationRegistry& from, const LocalizationRegistry& to);
    void Dump() const;

    // Ordered by the word, so that sets of keys have one order everywhere.
    friend bool operator<(const LocalizeInfo& p, const LocalizeInfo& q) { return p.GetWord() < q.GetWord(); }
    friend bool operator==(const LocalizeInfo& p, const LocalizeInfo& q) { return p.GetWord() == q.GetWord(); }

    Flags mFlags;
};
