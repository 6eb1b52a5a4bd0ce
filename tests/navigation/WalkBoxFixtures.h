#pragma once
// Walk boxes written the way a tool stores them (vertices and quads, or triangles), turned into
// file bytes by the engine's own writer and loaded back through the serialize operation.

#include "../meta/MetaStreamTestUtil.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "meta/FileMemory.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace navtest {

using streamtest::Bytes;

class WalkBoxTest : public ::testing::Test {
protected:
    WalkBoxTest() { Meta::InitializeTypes(); }
    streamtest::ScratchFolder mFolder;
};

inline Vector3 V(float x, float z) { return Vector3(x, 0.0f, z); }

// Stored form: the vertices and quads a tool writes, nothing derived.
inline WalkBoxes Stored(std::initializer_list<Vector3> verts, std::initializer_list<SArray<int32_t, 4>> quads)
{
    WalkBoxes boxes;
    boxes.mName = String("as written");
    for (const Vector3& p : verts) {
        WalkBoxes::Vert vert;
        vert.mPos = p;
        boxes.mVerts.AppendElement(vert);
    }
    for (const SArray<int32_t, 4>& q : quads)
        boxes.mQuads.AppendElement(WalkBoxes::Quad{q});
    return boxes;
}

// One 4 x 2 quad over x 0..4, z 0..2.
inline WalkBoxes OneQuad() { return Stored({V(0, 0), V(4, 0), V(0, 2), V(4, 2)}, {{{0, 1, 2, 3}}}); }

// Two quads side by side sharing the edge x = 2.
inline WalkBoxes TwoQuads()
{
    return Stored({V(0, 0), V(2, 0), V(0, 2), V(2, 2), V(4, 0), V(4, 2)}, {{{0, 1, 2, 3}}, {{1, 4, 3, 5}}});
}

// Loaded form of a stored set (quads converted, data rebuilt).
inline WalkBoxes Loaded(WalkBoxes boxes)
{
    boxes.ConvertQuads();
    boxes.Update();
    return boxes;
}

// File bytes (plain body) through the serialize operation, or, raw, through the generic member
// serializer alone (no checks). Needs a WalkBoxTest's folder.
inline Bytes Write(WalkBoxes& boxes, bool raw = false)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\floor.wbox"), MetaStream::eMode_Write))
        return Bytes();
    out.SetPlainBody();
    MetaClassDescription* type = GetMetaClassDescription<WalkBoxes>();
    const int result = raw ? Meta::MetaOperation_SerializeDefault(&boxes, type, nullptr, &out)
                           : Meta::PerformOperation(&boxes, type, nullptr, eMetaOp_Serialize, &out);
    if (result != eMetaOp_Succeed)
        return Bytes();
    FileMemory memory;
    if (!out.CloseInto(memory))
        return Bytes();
    Bytes bytes(size_t(memory.GetSize()));
    memory.Seek(0, FileInterface::kSeekSet);
    memory.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

// True when the bytes load; the result goes to out.
inline bool Read(const Bytes& bytes, WalkBoxes& out, const char* name = "floor.wbox")
{
    MetaStream in;
    if (!in.OpenRead(streamtest::MemoryFile(bytes), String(name)))
        return false;
    return Meta::PerformOperation(&out, GetMetaClassDescription<WalkBoxes>(), nullptr, eMetaOp_Serialize, &in) ==
           eMetaOp_Succeed;
}

} // namespace navtest
