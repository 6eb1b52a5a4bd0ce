/*
 * Looks up phoneme names and their Symbols by index, building the Symbols once on first use,
 * whether that is Initialize or a lookup.
 */
#include "animation/PhonemeNameTable.h"

namespace {

// An entry's position is its index, so kDefault (11) and kNeutral (12) must move with any
// reordering.
constexpr const char* kNames[PhonemeNameTable::kCount] = {"AA", "EE", "I",  "O",  "U",       "MM",     "FV",
                                                          "TH", "LL", "NN", "SH", "Default", "Neutral"};

const Symbol* Table()
{
    static const Symbol* const sTable = [] {
        // Static, so the pointer the lambda returns stays valid.
        static Symbol sSymbols[PhonemeNameTable::kCount];
        for (int i = 0; i < PhonemeNameTable::kCount; ++i)
            sSymbols[i] = Symbol(kNames[i]);
        return sSymbols;
    }();
    return sTable;
}

bool InTable(int index)
{
    return index >= 0 && index < PhonemeNameTable::kCount;
}

} // namespace

const Symbol& PhonemeNameTable::GetPhoneme(int index)
{
    return Table()[InTable(index) ? index : kDefault];
}

const char* PhonemeNameTable::GetName(int index)
{
    return kNames[InTable(index) ? index : kDefault];
}

void PhonemeNameTable::Initialize()
{
    Table();
}
