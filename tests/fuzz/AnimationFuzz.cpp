// Loads an animation ("anm" body) from arbitrary bytes through a memory stream, then plays with
// what loaded: every value sampled, looked up, the animation copied and cleared. Byte 0: bit 0
// reads as an archive entry whose archive has a three-name code table, bit 1 without section
// sizes, bit 2 without debug strings. The rest is the stream file.
#include "AnimatedValueTypes.h"

#include "animation/Animation.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"
#include "meta/SymbolHuffmanTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

class EntryFile : public FileMemory {
public:
    EntryFile(const SymbolHuffmanTable* table, bool sections, bool debugStrings)
        : mpTable(table), mbSections(sections), mbDebugStrings(debugStrings)
    {
    }
    const SymbolHuffmanTable* GetArchiveTable() override { return mpTable; }
    bool IsFirstOptionClear() override { return mbDebugStrings; }
    bool IsSecondOptionClear() override { return mbSections; }

private:
    const SymbolHuffmanTable* mpTable;
    bool mbSections;
    bool mbDebugStrings;
};

const SymbolHuffmanTable& NameTable()
{
    static const SymbolHuffmanTable* sTable = [] {
        auto* table = new SymbolHuffmanTable();
        table->AddCount(Symbol("root").mCrc64, 6);
        table->AddCount(Symbol("arm_l").mCrc64, 2);
        table->AddCount(Symbol("arm_r").mCrc64, 3);
        table->Build();
        return table;
    }();
    return *sTable;
}

constexpr float kTimes[] = {-1.0f, 0.0f, 0.3f, 1.0f, 2.5f, 1000.0f};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t options = data[0];
    auto* file = new EntryFile((options & 1) ? &NameTable() : nullptr, (options & 2) == 0, (options & 4) == 0);
    file->Write(data + 1, int(size - 1));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.anm")))
        return 0;
    Animation animation;
    if (animation.Serialize(stream)) {
        for (const Ptr<AnimationValueInterfaceBase>& value : animation.mValues) {
            for (float time : kTimes)
                value->ComputeValue(time, 1.0f);
            value->ComputeValue(std::nanf(""), 1.0f);
            animation.FindAnimatedValue(value->mName, value->GetValueClassDescription(), value->GetKind());
        }
        Animation copy(animation);
        if (copy.mValues.GetSize() > 0) {
            Ptr<AnimationValueInterfaceBase> first = copy.mValues[0];
            copy.RemoveAnimatedValue(first);
        }
        copy.Clear();
    }
    stream.Close();
    return 0;
}
