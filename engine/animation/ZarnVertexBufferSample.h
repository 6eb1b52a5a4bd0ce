#pragma once
// One key of vertex animation: a counted reference to a shared block of vertex positions or
// normals (ZarnVertexSampleDataBase), or none. Copies share the block; a sample about to change
// its vertices takes a private copy first, so copying keys and stepping between them moves no
// vertex data. D names the kind: positions blend as they are, normals stay unit length.

#include "animation/ZarnVertexSampleDataBase.h"

class MetaStream;

struct ZarnPositionSampleData {
    static constexpr bool kNormals = false;
};
struct ZarnNormalSampleData {
    static constexpr bool kNormals = true;
};

template <class D>
class ZarnVertexBufferSample {
public:
    ZarnVertexBufferSample() = default;
    ZarnVertexBufferSample(const ZarnVertexBufferSample& other) : mpData(other.mpData)
    {
        if (mpData != nullptr)
            ++mpData->mRefCount;
    }
    ZarnVertexBufferSample(ZarnVertexBufferSample&& other) noexcept : mpData(other.mpData) { other.mpData = nullptr; }
    ~ZarnVertexBufferSample() { Release(); }
    ZarnVertexBufferSample& operator=(const ZarnVertexBufferSample& other)
    {
        Assign(other);
        return *this;
    }
    ZarnVertexBufferSample& operator=(ZarnVertexBufferSample&& other) noexcept
    {
        if (this != &other) {
            Release();
            mpData = other.mpData;
            other.mpData = nullptr;
        }
        return *this;
    }

    // The new block is referenced before the old one is let go, so a self-assignment holds.
    void Assign(const ZarnVertexBufferSample& other)
    {
        ZarnVertexSampleDataBase* old = mpData;
        mpData = other.mpData;
        if (mpData != nullptr)
            ++mpData->mRefCount;
        ReleaseBlock(old);
    }
    void Release()
    {
        ReleaseBlock(mpData);
        mpData = nullptr;
    }

    // The block, a new empty one when there is none.
    ZarnVertexSampleDataBase* GetData()
    {
        if (mpData == nullptr) {
            mpData = new ZarnVertexSampleDataBase();
            mpData->mRefCount = 1;
        }
        return mpData;
    }
    // The block, made private to this sample first when others share it.
    ZarnVertexSampleDataBase* GetUniqueData()
    {
        ZarnVertexSampleDataBase* data = GetData();
        if (data->mRefCount > 1) {
            auto* copy = new ZarnVertexSampleDataBase(*data);
            copy->mRefCount = 1;
            --data->mRefCount;
            mpData = copy;
        }
        return mpData;
    }
    const ZarnVertexSampleDataBase* PeekData() const { return mpData; }
    bool HasData() const { return mpData != nullptr; }

    // Reads into a private block (a shared one is left to its other holders); writes the block.
    bool Serialize(MetaStream& stream) { return GetUniqueData()->Serialize(stream); }

    // This sample's own block moved toward other's by t (other without a block counts as empty).
    bool Lerp(const ZarnVertexBufferSample& other, float t)
    {
        const ZarnVertexSampleDataBase empty;
        const ZarnVertexSampleDataBase& to = other.mpData != nullptr ? *other.mpData : empty;
        return D::kNormals ? GetUniqueData()->LerpNormals(to, t) : GetUniqueData()->LerpPositions(to, t);
    }
    bool AddWeighted(const ZarnVertexBufferSample& other, float w)
    {
        if (other.mpData == nullptr)
            return true;
        return D::kNormals ? GetUniqueData()->AddWeightedNormals(*other.mpData, w)
                           : GetUniqueData()->AddWeightedPositions(*other.mpData, w);
    }

    friend bool operator==(const ZarnVertexBufferSample& a, const ZarnVertexBufferSample& b)
    {
        if (a.mpData == b.mpData)
            return true;
        if (a.mpData == nullptr || b.mpData == nullptr)
            return false;
        return *a.mpData == *b.mpData;
    }

    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_CreateMixer(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    ZarnVertexSampleDataBase* mpData = nullptr;

private:
    static void ReleaseBlock(ZarnVertexSampleDataBase* block)
    {
        if (block != nullptr && --block->mRefCount <= 0)
            delete block;
    }
};

using ZarnPositionSample = ZarnVertexBufferSample<ZarnPositionSampleData>;
using ZarnNormalSample = ZarnVertexBufferSample<ZarnNormalSampleData>;

template <>
struct MetaType<ZarnPositionSample> {
    static const char* TypeInfoName()
    {
        return "class ZarnVertexBufferSample<class ZarnPositionSampleData>";
    }
    static void InitMetaDescription(MetaClassDescription& d);
};
template <>
struct MetaType<ZarnNormalSample> {
    static const char* TypeInfoName() { return "class ZarnVertexBufferSample<class ZarnNormalSampleData>"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
