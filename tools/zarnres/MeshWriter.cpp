// Meshes of a given size textured with a picture: a quad (a sign, a backdrop) centred on the
// agent's origin, or a box (a crate, a stand-in for a character) standing on it. The picture
// becomes a texture of the mesh's name with the extension "d3dtx" beside it.
//
//   zarnres <folder> quad sign.d3dmesh sign.png 2 1       2 wide, 1 high, facing -z
//   zarnres <folder> box crate.d3dmesh crate.png 1 1 1    its base at y 0; its sides show the picture upright
//
// A camera looks along its +z axis, so a quad faces a camera that stands in front of it (at lower
// z) and the picture reads left to right there.
//
// Every face is a grid with a vertex every quarter unit (AuthorShapes.h).

#include "AuthorShapes.h"
#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "render/mesh/MeshBuilder.h"
#include "render/textures/ZarnTexture.h"
#include "resources/ObjCacheMgr.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr float kMaxSize = 10000.0f;

bool WriteTexturedMesh(ResourceWriterContext& context, const char* writer, const std::string& meshName,
                       const std::string& picture, const DemoBoxes& shape)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(picture, ec)) {
        std::fprintf(stderr, "zarnres %s: there is no picture file %s\n", writer, picture.c_str());
        return false;
    }
    const std::string textureName = std::filesystem::path(meshName).replace_extension(".d3dtx").string();
    ZarnTexture texture;
    std::string why, note;
    if (!texture.ImportFromFile(picture.c_str(), true, false, false, &why, &note) || !texture.mbHasTextureData) {
        if (why.empty())
            why = "TIFF pictures are not read";
        std::fprintf(stderr, "zarnres %s: %s cannot be used as a picture: %s (PNG, BMP, JPEG, TGA and DDS are read)\n",
                     writer, picture.c_str(), why.c_str());
        return false;
    }
    if (!note.empty())
        std::fprintf(stderr, "zarnres %s: %s\n", writer, note.c_str());
    texture.mName = textureName.c_str();
    texture.ComputeAlphaMode();

    // Texture handles are written by name only while a cache holds them.
    ObjCacheMgr cache;
    D3DMesh mesh;
    if (!shape.Build(mesh, std::filesystem::path(meshName).stem().string().c_str(), false)) {
        std::fprintf(stderr, "zarnres %s: the mesh could not be built\n", writer);
        return false;
    }
    mesh.mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String(textureName.c_str()));
    return context.Write(textureName.c_str(), texture) && context.Write(meshName.c_str(), mesh);
}

bool WriteQuad(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    float width = 0.0f, height = 0.0f;
    if (!CheckResourceName("quad", args[0], "d3dmesh") ||
        !ReadNumber("quad", "width", args[2], 0.001f, kMaxSize, width) ||
        !ReadNumber("quad", "height", args[3], 0.001f, kMaxSize, height))
        return false;
    return WriteTexturedMesh(context, "quad", args[0], args[1], authorshapes::Quad(width, height));
}

bool WriteBox(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    float width = 0.0f, height = 0.0f, depth = 0.0f;
    if (!CheckResourceName("box", args[0], "d3dmesh") ||
        !ReadNumber("box", "width", args[2], 0.001f, kMaxSize, width) ||
        !ReadNumber("box", "height", args[3], 0.001f, kMaxSize, height) ||
        !ReadNumber("box", "depth", args[4], 0.001f, kMaxSize, depth))
        return false;
    return WriteTexturedMesh(context, "box", args[0], args[1], authorshapes::Box(width, height, depth));
}

ResourceWriter sQuad("quad", "<name.d3dmesh> <picture.png> <width> <height>",
                     "a quad mesh facing -z, textured with a picture (its texture: name.d3dtx)", &WriteQuad);
ResourceWriter sBox("box", "<name.d3dmesh> <picture.png> <width> <height> <depth>",
                    "a box mesh standing on its origin, its sides textured with a picture (its texture: name.d3dtx)",
                    &WriteBox);

} // namespace
