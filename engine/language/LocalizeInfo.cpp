/*
 * Turns language and localization names into one 32-bit key and back, and scores how well one key
 * fits another. Names are first looked up as languages, where index 0 means "not a language", and
 * then in a LocalizationRegistry, which gives the index of a bit. ComputeActive builds the active
 * key from the open localizations, and MatchScore compares an entry's key with it. Since bit
 * positions have meaning only within one registry, a key must be read with the registry that set
 * its bits, or first pass through TranslateRegistry.
 */
#include "language/LocalizeInfo.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguagePrefs.h"
#include "language/LanguageTable.h"
#include "language/graph/LocalizationRegistry.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kFirstLocalizationBit = 8;

// Guards the shifts below: index 23 lands on bit 31, while 24 would shift a 32-bit value by 32,
// which is undefined.
bool IsLocalizationIndex(int index) { return index >= 0 && index < LocalizationRegistry::kMaxLocalizations; }

uint32_t LocalizationBits(uint32_t word) { return word >> kFirstLocalizationBit; }

}  // namespace

void LocalizeInfo::SetLanguage(uint8_t language)
{
    // Replaces the low byte and leaves the localization bits: 0x0503 with language 7 becomes
    // 0x0507.
    mFlags.mFlags = int32_t((mFlags.Get() & ~0xFFu) | language);
}

bool LocalizeInfo::HasLocalization(int index) const
{
    return IsLocalizationIndex(index) && (mFlags.Get() & (1u << (kFirstLocalizationBit + index))) != 0;
}

void LocalizeInfo::SetLocalization(int index, bool on)
{
    if (!IsLocalizationIndex(index))
        return;
    const int32_t bit = int32_t(1u << (kFirstLocalizationBit + index));
    if (on)
        mFlags.Set(bit);
    else
        mFlags.Clear(bit);
}

int LocalizeInfo::MatchScore(const LocalizeInfo& active) const
{
    if (GetLanguage() != active.GetLanguage())
        return 0;
    // An entry with bits 0 and 2 gives 5. Against active bits 0 to 2 (7) nothing is left over and
    // the score is 3; against bits 0 and 1 (3) bit 2 is left over and the score is 0. An entry
    // without localizations scores 1 in its language, so more specific entries rank higher.
    const uint32_t mine = LocalizationBits(GetWord());
    if ((mine & ~LocalizationBits(active.GetWord())) != 0)
        return 0;
    return 1 + std::popcount(mine);
}

void LocalizeInfo::ComputeActive(LocalizationRegistry& registry, OpenLanguages* languages)
{
    Clear();
    OpenLanguages found;
    for (const String& open : LanguagePrefs::GetOpenLocalizations()) {
        const String name = open.ToLowerCopy();
        if (const int language = LanguageIndexFromName(name)) {
            // A second language adds to the first rather than replacing it: a line reads from the
            // first open language that has it (LanguageDB::GetLocalizeInfo).
            if (found.mCount == 0)
                SetLanguage(uint8_t(language));
            // A repeated language, or one beyond the list's capacity, is dropped here, yet still
            // skips the registry so that it never becomes a localization flag.
            if (found.mCount < OpenLanguages::kMax &&
                std::find(found.mLanguages, found.mLanguages + found.mCount, uint8_t(language)) ==
                    found.mLanguages + found.mCount)
                found.mLanguages[found.mCount++] = uint8_t(language);
            continue;
        }
        int index = registry.GetFlagIndex(name);
        if (index < 0)
            index = registry.AddFlag(name);
        if (index < 0) {
            ConsoleLine(0, nullptr) << "Warning, unable to find registration for localization \"" << open
                                    << "\" in the given localization registry";
            continue;
        }
        SetLocalization(index, true);
    }
    // Assigned as a whole, so earlier contents of the caller's list vanish even when no language
    // is open.
    if (languages != nullptr)
        *languages = found;
}

bool LocalizeInfo::ParseToken(LocalizationRegistry& registry, const String& name, bool allowRegistering)
{
    // The name is looked up as given; unlike ComputeActive and FromText, nothing here lower-cases
    // it.
    if (const int language = LanguageIndexFromName(name)) {
        SetLanguage(uint8_t(language));
        return true;
    }
    int index = registry.GetFlagIndex(name);
    if (index < 0 && allowRegistering)
        index = registry.AddFlag(name);
    // A damaged registry may name an index no bit stands for.
    if (!IsLocalizationIndex(index))
        return false;
    SetLocalization(index, true);
    return true;
}

bool LocalizeInfo::ParseTokens(LocalizationRegistry& registry, const DCArray<String>& names, bool allowRegistering)
{
    bool all = true;
    // The call stands before "&& all" so that names after a failed one are still parsed;
    // recognised names stay set even when the result is false.
    for (const String& name : names)
        all = ParseToken(registry, name, allowRegistering) && all;
    return all;
}

bool LocalizeInfo::ValidateTokens(LocalizationRegistry& registry, const DCArray<String>& names) const
{
    LocalizeInfo scratch;
    return scratch.ParseTokens(registry, names, false);
}

void LocalizeInfo::ToTokens(const LocalizationRegistry& registry, DCArray<String>& out) const
{
    out.AppendElement(LanguageNameFromIndex(GetLanguage()));
    DCArray<String> names;
    for (int index = 0; index < LocalizationRegistry::kMaxLocalizations; ++index) {
        if (HasLocalization(index))
            names.AppendElement(registry.GetFlagName(index));
    }
    // Indices follow the registry, so sorting by name makes the order independent of them. The
    // separate array keeps the language first.
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.LessThan(b); });
    for (const String& name : names)
        out.AppendElement(name);
}

void LocalizeInfo::ToText(const LocalizationRegistry& registry, String& out, char delimiter) const
{
    DCArray<String> tokens;
    ToTokens(registry, tokens);
    for (int i = 0; i < tokens.GetSize(); ++i) {
        if (i > 0) {
            out.Append(delimiter);
            out.Append(' ');
        }
        out.Append(tokens[i]);
    }
}

void LocalizeInfo::FromText(const LocalizationRegistry& registry, const String& text, char delimiter)
{
    const Flags kept = mFlags;
    int counted = 0, recognised = 0;
    uint32_t start = 0;
    for (uint32_t at = text.Find(delimiter); at != String::npos; at = text.Find(delimiter, start)) {
        String token = text.Substr(start, at - start);
        start = at + 1;
        // Length is tested before trimming, so a space plus one letter still counts as a token,
        // while an empty language name is skipped without causing a failure.
        if (token.Length() < 2)
            continue;
        token.Trim();
        token.ToLower();
        ++counted;
        if (const int language = LanguageIndexFromName(token)) {
            SetLanguage(uint8_t(language));
            ++recognised;
        } else if (const int index = registry.GetFlagIndex(token); IsLocalizationIndex(index)) {
            SetLocalization(index, true);
            ++recognised;
        }
    }
    if (recognised != counted)
        mFlags = kept;
}

bool LocalizeInfo::TranslateRegistry(const LocalizationRegistry& from, const LocalizationRegistry& to)
{
    // Collected in a second key because indices may swap: if 0 maps to 1 and 1 to 0, writing in
    // place would mix old and new bits.
    LocalizeInfo translated;
    translated.SetLanguage(uint8_t(GetLanguage()));
    bool all = true;
    for (int index = 0; index < LocalizationRegistry::kMaxLocalizations; ++index) {
        if (!HasLocalization(index))
            continue;
        const int other = to.GetFlagIndex(from.GetFlagName(index));
        if (IsLocalizationIndex(other))
            translated.SetLocalization(other, true);
        else
            all = false;
    }
    // Stored even when some names were not found, so a false result still leaves the key
    // converted.
    mFlags = translated.mFlags;
    return all;
}

void LocalizeInfo::Dump() const
{
    ConsoleLine(0, nullptr) << "LocalizeInfo debug output";
    ConsoleLine(0, nullptr) << "------------------------";
    ConsoleLine(0, nullptr) << "Language: " << LanguageNameFromIndex(GetLanguage());
    ConsoleLine(0, nullptr) << "Active localization indices:";
    {
        ConsoleLine indices(0, nullptr);
        bool first = true;
        for (int index = 0; index < LocalizationRegistry::kMaxLocalizations; ++index) {
            if (!HasLocalization(index))
                continue;
            if (!first)
                indices << ", ";
            indices << index;
            first = false;
        }
    }
    ConsoleLine(0, nullptr) << "";
}
