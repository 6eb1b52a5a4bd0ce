#pragma once
// Style guides made with the engine's own classes and written by their own serializer: current
// files, older files (members only, the classes by value) and damaged ones. Header-only, so that
// a fuzz seed writer and a benchmark can use them too.

#include "ActingWriters.h"

#include "chore/StyleGuide.h"

namespace actingtest {

inline Bytes WriteGuide(StyleGuide& guide)
{
    return WriteObject(&guide, GetMetaClassDescription<StyleGuide>());
}

inline bool ReadGuide(const Bytes& bytes, StyleGuide& guide)
{
    return ReadObject(bytes, &guide, GetMetaClassDescription<StyleGuide>());
}

// A class named as given, with one group holding an idle.
inline void NameClass(ActingPaletteClass& c, const char* name, const char* idle)
{
    c.mName = name;
    c.GetDefaultGroup()->mIdle.SetFromName(String(idle));
}

// "Calm" (the default), "Angry" with the alternate name "Sad", then "Sad".
inline void FillThreeClassGuide(StyleGuide& guide)
{
    NameClass(*guide.AddPaletteClass(true), "Calm", "calm_idle.anm");
    ActingPaletteClass* angry = guide.AddPaletteClass(true);
    NameClass(*angry, "Angry", "angry_idle.anm");
    angry->mAlternateNames.AppendElement(String("Sad"));
    FillTwoGroupClass(*angry);
    angry->mName = "Angry";
    NameClass(*guide.AddPaletteClass(true), "Sad", "sad_idle.chore");
}

// An older file: the members alone, bit 0 of the flags clear, the classes stored by value and the
// default given by position.
inline Bytes WriteLegacyGuide(const std::vector<const char*>& classNames, int32_t defaultIndex,
                              int32_t firstUniqueID = 4)
{
    StyleGuide guide;
    for (size_t i = 0; i < classNames.size(); ++i) {
        ActingPaletteClass c;
        NameClass(c, classNames[i], "legacy_idle.anm");
        c.miUniqueID = firstUniqueID + int32_t(i);
        guide.mPaletteClasses.AppendElement(c);
    }
    guide.miNextUniqueID = firstUniqueID + int32_t(classNames.size());
    guide.mDefPaletteClassIndex = defaultIndex;
    MetaStream out;
    if (!out.Open(String("c:\\save\\legacy.style"), MetaStream::eMode_Write))
        return {};
    out.SetPlainBody();
    if (Meta::MetaOperation_SerializeDefault(&guide, GetMetaClassDescription<StyleGuide>(), nullptr, &out) !=
        eMetaOp_Succeed) {
        out.Discard();
        return {};
    }
    return streamtest::CloseIntoBytes(out);
}

// Offset of the class count of a current file, found by reading the members as the guide does.
inline int FindClassCountOffset(const Bytes& bytes)
{
    MetaStream in;
    if (!streamtest::OpenBytes(in, bytes))
        return -1;
    StyleGuide scratch;
    if (Meta::MetaOperation_SerializeDefault(&scratch, GetMetaClassDescription<StyleGuide>(), nullptr, &in) !=
        eMetaOp_Succeed)
        return -1;
    return in.GetDataOffset();
}

} // namespace actingtest
