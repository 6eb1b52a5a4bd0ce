/*
 * Declares three small structs and, for each, a MetaType specialization that lists its members by
 * name, byte offset and type. GetMetaClassDescription reaches these lists when a stream is read or
 * written, so a struct and its InitMetaDescription must change together. FuzzItem takes in
 * FuzzBase's members through a base-class entry.
 */
#pragma once
// The described types the described-object harness reads, shared with the seed writer so that its
// seeds are written with the very descriptions the harness knows.
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"

struct FuzzBase {
    int mId = 0;
};
struct FuzzItem : FuzzBase {
    bool mFlag = false;
    float mWeight = 0;
    String mLabel;
    Symbol mKey;
    ULong32 mCount;
    double mRatio = 0;
};
struct FuzzVec {
    float x = 0, y = 0, z = 0;
};

template <>
struct MetaType<FuzzBase> {
    static const char* TypeInfoName() { return "class FuzzBase"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription id;
        Meta::InitMember(id, "mId", 0, 0, &GetMetaClassDescription<int>);
        d.AddMember(&id);
    }
};

template <>
struct MetaType<FuzzItem> {
    static const char* TypeInfoName() { return "class FuzzItem"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static because the description is handed the address of each entry. The loop below adds
        // the whole array, so its size must equal the number of slots filled.
        static MetaMemberDescription m[7];
        // Offset 0 holds while FuzzBase is the first, non-virtual base and FuzzItem has no virtual
        // functions.
        Meta::InitMember(m[0], "Baseclass_FuzzBase", 0, MemberFlag_BaseClass, &GetMetaClassDescription<FuzzBase>);
        Meta::InitMember(m[1], "mFlag", Meta::OffsetIn(&FuzzItem::mFlag), 0, &GetMetaClassDescription<bool>);
        Meta::InitMember(m[2], "mWeight", Meta::OffsetIn(&FuzzItem::mWeight), 0, &GetMetaClassDescription<float>);
        Meta::InitMember(m[3], "mLabel", Meta::OffsetIn(&FuzzItem::mLabel), 0, &GetMetaClassDescription<String>);
        Meta::InitMember(m[4], "mKey", Meta::OffsetIn(&FuzzItem::mKey), 0, &GetMetaClassDescription<Symbol>);
        Meta::InitMember(m[5], "mCount", Meta::OffsetIn(&FuzzItem::mCount), 0, &GetMetaClassDescription<ULong32>);
        Meta::InitMember(m[6], "mRatio", Meta::OffsetIn(&FuzzItem::mRatio), 0, &GetMetaClassDescription<double>);
        for (auto& member : m)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<FuzzVec> {
    static const char* TypeInfoName() { return "struct FuzzVec"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // FuzzItem leaves this flag unset, so the two types differ in it.
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription x, y, z;
        Meta::InitMember(x, "x", 0, 0, &GetMetaClassDescription<float>);
        // Offsets here are literals: with 4-byte floats, y follows x at 4 and z sits at 8.
        // Reordering the fields means changing them by hand.
        Meta::InitMember(y, "y", 4, 0, &GetMetaClassDescription<float>);
        Meta::InitMember(z, "z", 8, 0, &GetMetaClassDescription<float>);
        d.AddMember(&x);
        d.AddMember(&y);
        d.AddMember(&z);
    }
};
