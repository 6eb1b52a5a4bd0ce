#pragma once
// Phoneme tables written by our own writer, for the tests and the fuzz seeds.

#include "../meta/MetaStreamTestUtil.h"

#include "animation/Animation.h"
#include "chore/Chore.h"
#include "chore/PhonemeTable.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <cstring>
#include <string>

namespace choretest {

// The file our writer makes of the table (body plain, so byte patterns can be found); empty when
// writing failed.
inline streamtest::Bytes WritePhonemeTable(PhonemeTable& table)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\test.ptable"), MetaStream::eMode_Write))
        return streamtest::Bytes();
    out.SetPlainBody();
    if (Meta::PerformOperation(&table, GetMetaClassDescription<PhonemeTable>(), nullptr, eMetaOp_Serialize, &out) ==
        eMetaOp_Fail) {
        out.Discard();
        return streamtest::Bytes();
    }
    return streamtest::CloseIntoBytes(out);
}

// Where the 4-byte pair count of a table written under that name sits: after the name and the
// size of the map's section. npos unless the count found there is the table's.
inline size_t PhonemeTableCountOffset(const streamtest::Bytes& bytes, const std::string& name, uint32_t pairs)
{
    for (size_t i = 0; i + name.size() + 8 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, name.data(), name.size()) != 0)
            continue;
        const size_t at = i + name.size() + 4;
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + at, 4);
        return stored == pairs ? at : std::string::npos;
    }
    return std::string::npos;
}

} // namespace choretest
