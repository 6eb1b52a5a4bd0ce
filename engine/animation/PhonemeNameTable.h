#pragma once
// The mouth shapes a bit-packed phoneme key names by index: 0 "AA", 1 "EE", 2 "I", 3 "O", 4 "U",
// 5 "MM", 6 "FV", 7 "TH", 8 "LL", 9 "NN", 10 "SH", 11 "Default", 12 "Neutral". Their Symbols
// are made once, by the start-up registration of the animated values.

#include "foundation/Symbol.h"

class PhonemeNameTable {
public:
    static constexpr int kCount = 13;
    static constexpr int kDefault = 11;
    static constexpr int kNeutral = 12;

    // The Symbol of entry index; an index outside the table gives "Default".
    static const Symbol& GetPhoneme(int index);
    static const char* GetName(int index);
    // Makes the Symbols; later calls change nothing.
    static void Initialize();
};
