/*
 * Records one frame of OpenGL work and plays it back from copies. CaptureFrame points four epoxy
 * entry points at hooks while one callback runs; each hook appends a Draw or Clear to the Frame
 * that gpFrame names, then makes the real call. Draws refer to programs, vertex arrays, textures
 * and samplers by index into the Frame's lists, so shared objects are stored once. Replay::Build
 * turns those lists into new GL objects and works out what changes between draws, and DrawFrame
 * issues it. Call order: CaptureFrame, a check of mError, Build, DrawFrame, all with the context
 * current.
 */
#pragma once
// The reference side of the drawing benchmarks that compare the engine with direct OpenGL: one
// frame the engine draws is captured call by call (its clears and draws, with the program, every
// uniform value, the vertex arrays, textures, samplers and fixed states each draw ran with), and
// its own copies of those objects are built. Replay then issues the same draws directly with that
// prebuilt state: the same shader sources, the same values and geometry in the same order,
// changing between draws only what changes (a program, a vertex array, a texture, a state, the
// uniforms whose values differ). Capture goes through epoxy's entry points, which are plain
// function pointers, so the engine is not touched. It copies what this layer's frames use (2D
// textures, plain or compressed, float and integer uniforms, no stencil or scissor); another kind
// of uniform is refused with a reason, and callers compare the pictures to catch the rest.
#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace glcapture {

// The lists of -1 that start mBoundTextures and mBoundSamplers have this many entries. Raising it
// means extending them, since entries left out would start at 0, which is a valid index.
constexpr GLuint kUnits = 16;
// OpenGL 3 guarantees at least 16 vertex attributes, so each index below this can be queried.
constexpr GLuint kAttributes = 16;

// Every state is held as a GLint so that two sets compare as raw bytes. The enum fills slots 0 to
// 21 of the 24; the two spare ones must be zero on both sides, which the value-initialisation in
// ReadStates sees to.
struct FixedStates {
    GLint mValues[24];
    bool operator==(const FixedStates& other) const { return std::memcmp(mValues, other.mValues, sizeof mValues) == 0; }
};

// Each state the replay sets: an enable or a few values read with one query.
enum StateSlot {
    // The four colour mask slots must stay consecutive, because ReadStates writes them as
    // kColourMask0 + i. A new state needs a slot before kSlotCount, a read in ReadStates and a
    // setter in ApplyStates.
    kDepthTest, kDepthFunc, kDepthMask, kCull, kCullMode, kFrontFace, kBlend, kBlendSrcRgb, kBlendDstRgb,
    kBlendSrcAlpha, kBlendDstAlpha, kBlendEquationRgb, kBlendEquationAlpha, kColourMask0, kColourMask1,
    kColourMask2, kColourMask3, kPolygonOffsetFill, kOffsetFactor, kOffsetUnits, kStencilTest, kScissorTest,
    kSlotCount
};

inline bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

inline FixedStates ReadStates()
{
    FixedStates s{};
    GLint* v = s.mValues;
    v[kDepthTest] = Enabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_DEPTH_FUNC, &v[kDepthFunc]);
    glGetIntegerv(GL_DEPTH_WRITEMASK, &v[kDepthMask]);
    v[kCull] = Enabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &v[kCullMode]);
    glGetIntegerv(GL_FRONT_FACE, &v[kFrontFace]);
    v[kBlend] = Enabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &v[kBlendSrcRgb]);
    glGetIntegerv(GL_BLEND_DST_RGB, &v[kBlendDstRgb]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[kBlendSrcAlpha]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &v[kBlendDstAlpha]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &v[kBlendEquationRgb]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &v[kBlendEquationAlpha]);
    // GL writes GLboolean values here, which are narrower than the GLint slots, so they are read
    // into their own array and widened.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i)
        v[kColourMask0 + i] = mask[i];
    v[kPolygonOffsetFill] = Enabled(GL_POLYGON_OFFSET_FILL);
    // An integer query would round these floats. Their bits are copied into the slots instead, so
    // a factor of 1.5 comes back as exactly 1.5 in ApplyStates.
    float offset[2] = {};
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
    std::memcpy(&v[kOffsetFactor], &offset[0], 4);
    std::memcpy(&v[kOffsetUnits], &offset[1], 4);
    v[kStencilTest] = Enabled(GL_STENCIL_TEST);
    v[kScissorTest] = Enabled(GL_SCISSOR_TEST);
    return s;
}

// Sets what differs from was (everything when was is null).
inline void ApplyStates(const FixedStates& s, const FixedStates* was)
{
    // The stencil and scissor slots have no setter below: CaptureDraw reports an error for a draw
    // that has either test on.
    const GLint* v = s.mValues;
    // True when any listed slot changed. States that GL sets with one call are listed together, so
    // a change of kBlendDstRgb alone still sends all four blend factors.
    auto differs = [&](std::initializer_list<int> slots) {
        if (was == nullptr)
            return true;
        for (int slot : slots)
            if (was->mValues[slot] != v[slot])
                return true;
        return false;
    };
    auto enable = [](GLenum cap, GLint on) { on ? glEnable(cap) : glDisable(cap); };
    if (differs({kDepthTest}))
        enable(GL_DEPTH_TEST, v[kDepthTest]);
    if (differs({kDepthFunc}))
        glDepthFunc(GLenum(v[kDepthFunc]));
    if (differs({kDepthMask}))
        glDepthMask(GLboolean(v[kDepthMask]));
    if (differs({kCull}))
        enable(GL_CULL_FACE, v[kCull]);
    if (differs({kCullMode}))
        glCullFace(GLenum(v[kCullMode]));
    if (differs({kFrontFace}))
        glFrontFace(GLenum(v[kFrontFace]));
    if (differs({kBlend}))
        enable(GL_BLEND, v[kBlend]);
    if (differs({kBlendSrcRgb, kBlendDstRgb, kBlendSrcAlpha, kBlendDstAlpha}))
        glBlendFuncSeparate(GLenum(v[kBlendSrcRgb]), GLenum(v[kBlendDstRgb]), GLenum(v[kBlendSrcAlpha]),
                            GLenum(v[kBlendDstAlpha]));
    if (differs({kBlendEquationRgb, kBlendEquationAlpha}))
        glBlendEquationSeparate(GLenum(v[kBlendEquationRgb]), GLenum(v[kBlendEquationAlpha]));
    if (differs({kColourMask0, kColourMask1, kColourMask2, kColourMask3}))
        glColorMask(GLboolean(v[kColourMask0]), GLboolean(v[kColourMask1]), GLboolean(v[kColourMask2]),
                    GLboolean(v[kColourMask3]));
    if (differs({kPolygonOffsetFill}))
        enable(GL_POLYGON_OFFSET_FILL, v[kPolygonOffsetFill]);
    if (differs({kOffsetFactor, kOffsetUnits})) {
        float offset[2];
        std::memcpy(&offset[0], &v[kOffsetFactor], 4);
        std::memcpy(&offset[1], &v[kOffsetUnits], 4);
        glPolygonOffset(offset[0], offset[1]);
    }
}

// One uniform (one array element) and its value as the engine left it for a draw.
struct UniformValue {
    // The location in the engine's program. Upload uses it unchanged on the program linked again
    // from the same sources, so both must number their uniforms alike.
    GLint mLocation = -1;
    GLenum mType = 0;
    // Room for the largest accepted type, a 4 by 4 float matrix. Smaller values leave the tail at
    // zero, so comparing all 64 bytes is sound. The comparison is of bits, so 0.0 and -0.0 count
    // as different.
    uint32_t mWords[16] = {};
    bool operator==(const UniformValue& other) const
    {
        return mLocation == other.mLocation && std::memcmp(mWords, other.mWords, sizeof mWords) == 0;
    }
};

inline bool IsIntegerType(GLenum type)
{
    switch (type) {
    case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: case GL_SAMPLER_3D:
    case GL_SAMPLER_2D_SHADOW: return true;
    default: return false;
    }
}

// Decides which uniforms CaptureUniforms accepts. A type added here must fit in 16 words and needs
// its own case in Upload, unless it is a single int, which the default there sends.
inline bool KnownType(GLenum type)
{
    switch (type) {
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4: case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4: return true;
    default: return IsIntegerType(type);
    }
}

// Sets the uniform on the program in use, so the caller must have made the right one current.
// Matrices go back in the column order in which glGetUniformfv returned them, hence no transpose.
inline void Upload(const UniformValue& u)
{
    const auto* f = reinterpret_cast<const float*>(u.mWords);
    const auto* i = reinterpret_cast<const GLint*>(u.mWords);
    switch (u.mType) {
    case GL_FLOAT: glUniform1fv(u.mLocation, 1, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.mLocation, 1, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.mLocation, 1, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.mLocation, 1, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(u.mLocation, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(u.mLocation, 1, GL_FALSE, f); break;
    default: glUniform1iv(u.mLocation, 1, i); break;
    }
}

struct AttributeSpec {
    // Only the half that matters is filled: these fields when the attribute is enabled, mCurrent
    // when it is not. The other half stays zero, so values that cannot affect a draw do not make
    // two specs differ.
    GLint mEnabled = 0, mBuffer = 0, mSize = 0, mType = 0, mNormalised = 0, mStride = 0, mInteger = 0;
    GLint mUnused = 0; // no padding before the offset: specs compare byte by byte
    uintptr_t mOffset = 0;
    float mCurrent[4] = {}; // the value a disabled attribute reads
};

struct VertexArraySpec {
    AttributeSpec mAttributes[kAttributes];
    // The engine's name for the index buffer, 0 for none. Like mBuffer in the attributes it is not
    // a copy's name; Build translates both through its buffer map.
    GLint mElements = 0;
    GLint mUnused = 0;
    bool operator==(const VertexArraySpec& other) const
    {
        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

struct SamplerSpec {
    GLint mInts[6] = {}; // wrap s, t, r, min and mag filter, compare mode
    float mFloats[8] = {}; // lod bias, min and max lod, anisotropy, border colour
    bool operator==(const SamplerSpec& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct Draw {
    uint32_t mProgram = 0;     // index into Frame::mPrograms
    uint32_t mVertexArray = 0; // index into Frame::mVertexArrays
    FixedStates mStates{};
    // Neither array is initialised here; CaptureDraw writes every entry before it stores the draw.
    int32_t mTextures[kUnits]; // index into Frame::mTextures, -1 for none
    int32_t mSamplers[kUnits]; // index into Frame::mSamplers, -1 for none
    std::vector<UniformValue> mUniforms; // every value the program held
    bool mbIndexed = true;
    GLenum mMode = GL_TRIANGLES, mIndexType = GL_UNSIGNED_SHORT;
    GLsizei mCount = 0;
    uintptr_t mOffset = 0; // index byte offset, or first vertex
    GLint mBaseVertex = 0;
    // Replay: what changes from the draw before (the frame taken as a loop).
    bool mbProgramChanges = true, mbVertexArrayChanges = true, mbStatesChange = true;
    // Pairs of a unit and an index into the frame's list. PlanChanges appends to these and to
    // mUniformChanges without emptying them, so a frame is meant for one Build.
    std::vector<std::pair<GLuint, int32_t>> mTextureChanges, mSamplerChanges;
    std::vector<UniformValue> mUniformChanges;
};

struct Clear {
    GLbitfield mMask = 0;
    float mColour[4] = {};
    double mDepth = 1.0;
    GLint mStencil = 0;
    uint32_t mBeforeDraw = 0; // the clear comes before this draw
};

struct TextureCopy {
    std::vector<std::vector<uint8_t>> mLevels;
    // Width and height of each level, in step with mLevels.
    std::vector<std::pair<GLint, GLint>> mSizes;
    GLint mInternalFormat = GL_RGBA8, mBaseLevel = 0, mMaxLevel = 1000, mSwizzle[4] = {};
    bool mbCompressed = false; // the levels hold the stored blocks of the internal format
};

struct BufferCopy {
    std::vector<uint8_t> mBytes;
};

struct Frame {
    std::vector<std::pair<std::string, std::string>> mPrograms; // vertex and fragment sources
    std::vector<VertexArraySpec> mVertexArrays;
    std::vector<TextureCopy> mTextures;
    std::vector<SamplerSpec> mSamplers;
    std::map<GLint, BufferCopy> mBuffers; // by the engine's buffer name
    std::vector<Draw> mDraws;
    std::vector<Clear> mClears;
    GLint mViewport[4] = {};
    // Empty while everything met could be copied. Capture carries on after an error and a later
    // reason replaces an earlier one. Build does not look at this, so the caller has to check it
    // first.
    std::string mError;

    // Engine object names met so far, to their copies.
    std::map<GLuint, uint32_t> mProgramNames;
    // Lets each texture be read back just once; the copy holds the contents it had at its first
    // captured use.
    std::map<GLuint, int32_t> mTextureNames;
};

// Gives the index of the first equal entry, appending the value when there is none. Entries are
// never removed or moved, so indices handed out earlier stay valid.
template <typename T>
uint32_t IndexOf(std::vector<T>& list, const T& value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value)
            return uint32_t(i);
    list.push_back(value);
    return uint32_t(list.size() - 1);
}

// Tells the hooks where to write, as the GL signatures leave no room for a parameter of their own.
// It is set only while CaptureFrame runs.
inline Frame* gpFrame = nullptr;

inline std::string ShaderSource(GLuint shader)
{
    // This length counts the terminating null and is 0 when there is no source. A source of 500
    // characters reports 501, and the resize below brings the string back to 500; with no source
    // the result is empty.
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(size_t(length > 0 ? length : 1), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    source.resize(std::strlen(source.c_str()));
    return source;
}

// Copies a program the first time its name is met and returns the known index after that. A
// program that could not be read is still pushed, so the returned index is valid even when mError
// is set.
inline uint32_t CaptureProgram(Frame& frame, GLuint program)
{
    auto found = frame.mProgramNames.find(program);
    if (found != frame.mProgramNames.end())
        return found->second;
    GLuint shaders[4] = {};
    GLsizei count = 0;
    // This finds only shaders that are still attached. A program whose shaders were detached after
    // linking gives a count of 0, so both sources stay empty and the error below is set.
    glGetAttachedShaders(program, 4, &count, shaders);
    std::pair<std::string, std::string> sources;
    for (GLsizei i = 0; i < count; ++i) {
        GLint kind = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &kind);
        (kind == GL_VERTEX_SHADER ? sources.first : sources.second) = ShaderSource(shaders[i]);
    }
    if (sources.first.empty() || sources.second.empty())
        frame.mError = "a program's stages could not be read";
    frame.mPrograms.push_back(std::move(sources));
    return frame.mProgramNames[program] = uint32_t(frame.mPrograms.size() - 1);
}

// Reads the values back from the program object, so the result holds what the draw will use
// however long ago the engine sent it. Draws can then be compared without following the engine's
// uniform calls.
inline std::vector<UniformValue> CaptureUniforms(Frame& frame, GLuint program)
{
    std::vector<UniformValue> values;
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    for (GLint i = 0; i < active; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        if (!KnownType(type)) {
            frame.mError = std::string("uniform ") + name + " is of a kind the capture does not copy";
            continue;
        }
        // GL reports an array once, as its first element. An array "w[0]" of size 3 becomes the
        // base "w", then "w[0]", "w[1]" and "w[2]" are looked up one by one. With size 1 the bare
        // base is used, which GL takes as the first element.
        std::string base = name;
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint element = 0; element < size; ++element) {
            const std::string full = size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            UniformValue value;
            value.mLocation = glGetUniformLocation(program, full.c_str());
            value.mType = type;
            // Members of uniform blocks are listed as active but have no location, so they are
            // passed over here.
            if (value.mLocation < 0)
                continue;
            if (IsIntegerType(type))
                glGetUniformiv(program, value.mLocation, reinterpret_cast<GLint*>(value.mWords));
            else
                glGetUniformfv(program, value.mLocation, reinterpret_cast<float*>(value.mWords));
            values.push_back(value);
        }
    }
    return values;
}

inline void CaptureBuffer(Frame& frame, GLint name)
{
    // Each buffer is read once, at the first draw that uses it, and later draws share that copy.
    // Name 0 means no buffer.
    if (name == 0 || frame.mBuffers.count(name) != 0)
        return;
    // The copy target is used because it is not part of the vertex array: binding to the element
    // target would change the engine's own array. The earlier binding is put back at the end.
    GLint bound = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &bound);
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(name));
    GLint size = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    BufferCopy& copy = frame.mBuffers[name];
    copy.mBytes.resize(size_t(size));
    if (size > 0)
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, copy.mBytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(bound));
}

// Describes the vertex array bound at the moment of the call, and copies each buffer it refers to
// into the frame on the way.
inline VertexArraySpec CaptureVertexArray(Frame& frame)
{
    VertexArraySpec spec;
    for (GLuint a = 0; a < kAttributes; ++a) {
        AttributeSpec& at = spec.mAttributes[a];
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &at.mEnabled);
        if (at.mEnabled) {
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &at.mBuffer);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &at.mSize);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &at.mType);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &at.mNormalised);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &at.mStride);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &at.mInteger);
            // With a buffer bound to the attribute, what GL returns as a pointer is a byte offset
            // into that buffer, so it is kept as a number.
            void* pointer = nullptr;
            glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            at.mOffset = reinterpret_cast<uintptr_t>(pointer);
            CaptureBuffer(frame, at.mBuffer);
        } else {
            glGetVertexAttribfv(a, GL_CURRENT_VERTEX_ATTRIB, at.mCurrent);
        }
    }
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &spec.mElements);
    CaptureBuffer(frame, spec.mElements);
    return spec;
}

// The texture must already be bound to the 2D target of the active unit: the name serves only as
// the key, while the queries go to the target. Returns -1 for name 0, which Draw reads as no
// texture.
inline int32_t CaptureTexture(Frame& frame, GLuint name)
{
    if (name == 0)
        return -1;
    auto found = frame.mTextureNames.find(name);
    if (found != frame.mTextureNames.end())
        return found->second;
    TextureCopy copy;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &copy.mBaseLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &copy.mMaxLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, copy.mSwizzle);
    // The chain ends at the first level without a size. A full 256 by 64 chain has levels 0 to 8,
    // from 256 by 64 down to 1 by 1, and stops at level 9, which reports 0.
    for (GLint level = 0; level < 16; ++level) {
        GLint width = 0, height = 0, compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0)
            break;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
        // Level 0 settles the format and whether the whole copy is compressed, since Build uploads
        // all levels with one internal format and one kind of call.
        if (level == 0) {
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &copy.mInternalFormat);
            copy.mbCompressed = compressed != 0;
        }
        if ((compressed != 0) != copy.mbCompressed) {
            frame.mError = "a texture whose levels are not all compressed or all plain is not copied";
            break;
        }
        std::vector<uint8_t> pixels;
        if (compressed) {
            // Copied as stored, so that the replay samples the same blocks.
            GLint bytes = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
            pixels.resize(size_t(bytes > 0 ? bytes : 0));
            glGetCompressedTexImage(GL_TEXTURE_2D, level, pixels.data());
        } else {
            // Four bytes a texel: a 64 by 32 level takes 8192 bytes. Rows are then multiples of
            // four bytes, so GL's default pack alignment adds no padding.
            pixels.resize(size_t(width) * size_t(height) * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        copy.mLevels.push_back(std::move(pixels));
        copy.mSizes.emplace_back(width, height);
    }
    frame.mTextures.push_back(std::move(copy));
    return frame.mTextureNames[name] = int32_t(frame.mTextures.size() - 1);
}

// Reads the sampler of the active unit, so the unit has to be selected first. Returns -1 when no
// sampler object is bound. Samplers with equal settings share one entry even if the engine has
// several objects.
inline int32_t CaptureSampler(Frame& frame)
{
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    if (sampler == 0)
        return -1;
    SamplerSpec spec;
    const GLenum ints[6] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_MIN_FILTER,
                            GL_TEXTURE_MAG_FILTER, GL_TEXTURE_COMPARE_MODE};
    for (int i = 0; i < 6; ++i)
        glGetSamplerParameteriv(GLuint(sampler), ints[i], &spec.mInts[i]);
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_LOD_BIAS, &spec.mFloats[0]);
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MIN_LOD, &spec.mFloats[1]);
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MAX_LOD, &spec.mFloats[2]);
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MAX_ANISOTROPY_EXT, &spec.mFloats[3]);
    // Writes four floats, filling entries 4 to 7.
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_BORDER_COLOR, &spec.mFloats[4]);
    return int32_t(IndexOf(frame.mSamplers, spec));
}

// Runs before the real call, so it sees exactly the state the draw is about to use. The draw is
// moved into the frame at the end, so a hook must not read it afterwards.
inline void CaptureDraw(Draw& draw)
{
    Frame& frame = *gpFrame;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The viewport is taken at the first draw only, and DrawFrame sets it once for the whole
    // frame.
    if (frame.mDraws.empty())
        glGetIntegerv(GL_VIEWPORT, frame.mViewport);
    draw.mProgram = CaptureProgram(frame, GLuint(program));
    // Comes before the texture loop, which finds the units in use from the sampler uniforms read
    // here.
    draw.mUniforms = CaptureUniforms(frame, GLuint(program));
    // The spec includes the current values of disabled attributes. A draw that changes only one of
    // those therefore gets an entry of its own, and the replay sends the new value.
    draw.mVertexArray = IndexOf(frame.mVertexArrays, CaptureVertexArray(frame));
    draw.mStates = ReadStates();
    if (draw.mStates.mValues[kStencilTest] || draw.mStates.mValues[kScissorTest])
        frame.mError = "a draw with the stencil or scissor test is not copied";
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLuint unit = 0; unit < kUnits; ++unit) {
        draw.mTextures[unit] = draw.mSamplers[unit] = -1;
        bool used = false;
        // A sampler uniform's value is its texture unit, so one holding 2 marks unit 2 as used.
        // Plain ints and bools are left out, because a 2 in those says nothing about units.
        for (const UniformValue& u : draw.mUniforms)
            used = used || (IsIntegerType(u.mType) && u.mType != GL_INT && u.mType != GL_BOOL &&
                            u.mWords[0] == unit);
        if (!used)
            continue;
        // CaptureTexture and CaptureSampler both read the active unit. The engine's own choice is
        // put back after the loop, so that its next texture bind lands where it expects.
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        draw.mTextures[unit] = CaptureTexture(frame, GLuint(texture));
        draw.mSamplers[unit] = CaptureSampler(frame);
    }
    glActiveTexture(GLenum(active));
    frame.mDraws.push_back(std::move(draw));
}

// The entry points as they were before the hooks went in. A hook must call through these: the
// plain GL name would lead straight back into the hook.
inline decltype(epoxy_glDrawElementsBaseVertex) gRealDrawElementsBaseVertex = nullptr;
inline decltype(epoxy_glDrawElements) gRealDrawElements = nullptr;
inline decltype(epoxy_glDrawArrays) gRealDrawArrays = nullptr;
inline decltype(epoxy_glClear) gRealClear = nullptr;

inline void HookedDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                         GLint baseVertex)
{
    Draw draw;
    draw.mMode = mode;
    draw.mCount = count;
    draw.mIndexType = type;
    draw.mOffset = reinterpret_cast<uintptr_t>(indices);
    draw.mBaseVertex = baseVertex;
    CaptureDraw(draw);
    gRealDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
}

inline void HookedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    Draw draw;
    draw.mMode = mode;
    draw.mCount = count;
    draw.mIndexType = type;
    draw.mOffset = reinterpret_cast<uintptr_t>(indices);
    CaptureDraw(draw);
    gRealDrawElements(mode, count, type, indices);
}

inline void HookedDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Draw draw;
    draw.mbIndexed = false;
    draw.mMode = mode;
    draw.mCount = count;
    // Shares the field that holds the byte offset of indexed draws; mbIndexed tells the replay
    // which of the two it is.
    draw.mOffset = uintptr_t(first);
    CaptureDraw(draw);
    gRealDrawArrays(mode, first, count);
}

inline void HookedClear(GLbitfield mask)
{
    Clear clear;
    clear.mMask = mask;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.mColour);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clear.mDepth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clear.mStencil);
    // The number of draws so far is the index of the next one. For clear, draw, draw, clear, draw,
    // the two clears get 0 and 2.
    clear.mBeforeDraw = uint32_t(gpFrame->mDraws.size());
    gpFrame->mClears.push_back(clear);
    gRealClear(mask);
}

// Captures what drawFrame draws into frame. The entry points are put back afterwards.
template <typename DrawFrame>
void CaptureFrame(Frame& frame, DrawFrame&& drawFrame)
{
    // The frame and the real entry points are set before any hook is installed, because each hook
    // needs both.
    gpFrame = &frame;
    gRealDrawElementsBaseVertex = epoxy_glDrawElementsBaseVertex;
    gRealDrawElements = epoxy_glDrawElements;
    gRealDrawArrays = epoxy_glDrawArrays;
    gRealClear = epoxy_glClear;
    epoxy_glDrawElementsBaseVertex = HookedDrawElementsBaseVertex;
    epoxy_glDrawElements = HookedDrawElements;
    epoxy_glDrawArrays = HookedDrawArrays;
    epoxy_glClear = HookedClear;
    drawFrame();
    epoxy_glDrawElementsBaseVertex = gRealDrawElementsBaseVertex;
    epoxy_glDrawElements = gRealDrawElements;
    epoxy_glDrawArrays = gRealDrawArrays;
    epoxy_glClear = gRealClear;
    gpFrame = nullptr;
    // A frame of clears alone counts as an error too, but a reason found earlier is kept.
    if (frame.mDraws.empty() && frame.mError.empty())
        frame.mError = "nothing was drawn";
}

// The captured frame's objects, made anew, and the replay of its draws.
class Replay {
public:
    // False with the reason in error when a program does not link.
    bool Build(Frame& frame, std::string& error)
    {
        // Only the pointer is kept, and DrawFrame reads the draws through it, so the frame must
        // outlive this object and stay unchanged. If linking fails halfway, the programs made so
        // far are already in mPrograms and go with the destructor.
        mpFrame = &frame;
        for (const auto& sources : frame.mPrograms) {
            const GLuint program = Link(sources.first, sources.second, error);
            if (program == 0)
                return false;
            mPrograms.push_back(program);
        }
        // From the engine's buffer names to the copies, needed only while the vertex arrays are
        // set up.
        std::map<GLint, GLuint> buffers;
        for (const auto& [name, copy] : frame.mBuffers) {
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
            glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(copy.mBytes.size()), copy.mBytes.data(), GL_STATIC_DRAW);
            buffers[name] = buffer;
            mBuffers.push_back(buffer);
        }
        for (const VertexArraySpec& spec : frame.mVertexArrays) {
            GLuint array = 0;
            glGenVertexArrays(1, &array);
            glBindVertexArray(array);
            for (GLuint a = 0; a < kAttributes; ++a) {
                const AttributeSpec& at = spec.mAttributes[a];
                if (!at.mEnabled)
                    continue;
                // The attribute pointer call records whichever buffer is bound to this target at
                // that moment, so the bind has to come first.
                glBindBuffer(GL_ARRAY_BUFFER, buffers[at.mBuffer]);
                glEnableVertexAttribArray(a);
                const void* offset = reinterpret_cast<const void*>(at.mOffset);
                // Integer attributes need their own call; the other one would hand the shader
                // values converted to float.
                if (at.mInteger)
                    glVertexAttribIPointer(a, at.mSize, GLenum(at.mType), at.mStride, offset);
                else
                    glVertexAttribPointer(a, at.mSize, GLenum(at.mType), GLboolean(at.mNormalised), at.mStride,
                                          offset);
            }
            // The index buffer binding is stored in the vertex array, so it must be made while
            // this array is bound. For the same reason the last array is unbound after the loop,
            // out of reach of later binds.
            if (spec.mElements != 0)
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[spec.mElements]);
            mVertexArrays.push_back(array);
        }
        glBindVertexArray(0);
        for (const TextureCopy& copy : frame.mTextures) {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            for (size_t level = 0; level < copy.mLevels.size(); ++level) {
                if (copy.mbCompressed)
                    glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GLenum(copy.mInternalFormat),
                                           copy.mSizes[level].first, copy.mSizes[level].second, 0,
                                           GLsizei(copy.mLevels[level].size()), copy.mLevels[level].data());
                else
                    glTexImage2D(GL_TEXTURE_2D, GLint(level), copy.mInternalFormat, copy.mSizes[level].first,
                                 copy.mSizes[level].second, 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.mLevels[level].data());
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, copy.mBaseLevel);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, copy.mMaxLevel);
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, copy.mSwizzle);
            mTextures.push_back(texture);
        }
        const GLenum ints[6] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_MIN_FILTER,
                                GL_TEXTURE_MAG_FILTER, GL_TEXTURE_COMPARE_MODE};
        for (const SamplerSpec& spec : frame.mSamplers) {
            GLuint sampler = 0;
            glGenSamplers(1, &sampler);
            for (int i = 0; i < 6; ++i)
                glSamplerParameteri(sampler, ints[i], spec.mInts[i]);
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, spec.mFloats[0]);
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, spec.mFloats[1]);
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, spec.mFloats[2]);
            // GL rejects an anisotropy below 1. The field is still 0 if the capture's query wrote
            // nothing, as happens without the extension, and the sampler then keeps its default.
            if (spec.mFloats[3] >= 1.0f)
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, spec.mFloats[3]);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, &spec.mFloats[4]);
            mSamplers.push_back(sampler);
        }
        // Has to follow the creation of textures and samplers, as it binds them to their starting
        // units.
        PlanChanges(frame);
        // Each program starts with the values its last draw of the frame had, as the replay
        // leaves them, so the first frame sends what every later one does.
        std::vector<bool> primed(mPrograms.size(), false);
        // Walks backwards, so the first draw met for each program is its last in the frame. The
        // test decrements before the body runs, which takes the unsigned index down to 0 without
        // wrapping.
        for (size_t d = frame.mDraws.size(); d-- > 0;) {
            const Draw& draw = frame.mDraws[d];
            if (primed[draw.mProgram])
                continue;
            primed[draw.mProgram] = true;
            glUseProgram(mPrograms[draw.mProgram]);
            for (const UniformValue& value : draw.mUniforms)
                Upload(value);
        }
        glUseProgram(0);
        return true;
    }

    // One frame: the clears and draws in the engine's order. The fixed states are set in full
    // at the frame's first draw (the clears open the write masks); after that only changes.
    void DrawFrame()
    {
        // Program, vertex array and fixed states are set afresh at draw 0, but textures, samplers
        // and uniform values are taken as the previous frame, or Build, left them. Other code must
        // not change those bindings between two calls.
        const Frame& frame = *mpFrame;
        glViewport(frame.mViewport[0], frame.mViewport[1], frame.mViewport[2], frame.mViewport[3]);
        size_t clear = 0;
        const FixedStates* states = nullptr;
        for (size_t d = 0; d < frame.mDraws.size(); ++d) {
            // Clears were recorded in order, so one index moving forward is enough. With clears
            // marked 0 and 2, the first runs before draw 0 and the second before draw 2.
            // Forgetting the states then makes the next draw set them all again, because DoClear
            // changed some.
            for (; clear < frame.mClears.size() && frame.mClears[clear].mBeforeDraw <= d; ++clear) {
                DoClear(frame.mClears[clear]);
                states = nullptr;
            }
            const Draw& draw = frame.mDraws[d];
            if (draw.mbProgramChanges || d == 0)
                glUseProgram(mPrograms[draw.mProgram]);
            if (draw.mbVertexArrayChanges || d == 0)
                BindVertexArray(frame.mVertexArrays[draw.mVertexArray], mVertexArrays[draw.mVertexArray]);
            if (draw.mbStatesChange || states == nullptr)
                ApplyStates(draw.mStates, states);
            states = &draw.mStates;
            for (const auto& [unit, texture] : draw.mTextureChanges) {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, mTextures[size_t(texture)]);
            }
            for (const auto& [unit, sampler] : draw.mSamplerChanges)
                glBindSampler(unit, mSamplers[size_t(sampler)]);
            for (const UniformValue& value : draw.mUniformChanges)
                Upload(value);
            if (draw.mbIndexed)
                glDrawElementsBaseVertex(draw.mMode, draw.mCount, draw.mIndexType,
                                         reinterpret_cast<const void*>(draw.mOffset), draw.mBaseVertex);
            else
                glDrawArrays(draw.mMode, GLint(draw.mOffset), draw.mCount);
        }
        // Clears recorded after the last draw hold the draw count, which the loop above never
        // reaches.
        for (; clear < frame.mClears.size(); ++clear)
            DoClear(frame.mClears[clear]);
    }

    ~Replay()
    {
        // GL only marks a program for deletion while it is in use, so it is released first. The
        // context that made these objects must still be current here.
        glBindVertexArray(0);
        glUseProgram(0);
        for (GLuint program : mPrograms)
            glDeleteProgram(program);
        if (!mVertexArrays.empty())
            glDeleteVertexArrays(GLsizei(mVertexArrays.size()), mVertexArrays.data());
        if (!mBuffers.empty())
            glDeleteBuffers(GLsizei(mBuffers.size()), mBuffers.data());
        if (!mTextures.empty())
            glDeleteTextures(GLsizei(mTextures.size()), mTextures.data());
        if (!mSamplers.empty())
            glDeleteSamplers(GLsizei(mSamplers.size()), mSamplers.data());
    }

private:
    static GLuint Link(const std::string& vertexSource, const std::string& fragmentSource, std::string& error)
    {
        const GLuint program = glCreateProgram();
        for (const auto& [kind, source] : {std::pair{GL_VERTEX_SHADER, &vertexSource},
                                           std::pair{GL_FRAGMENT_SHADER, &fragmentSource}}) {
            const GLuint shader = glCreateShader(GLenum(kind));
            const char* text = source->c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // The shader is only marked: it stays alive while attached and goes when the program
            // is deleted.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A shader that failed to compile makes the link fail as well, so this one check covers
        // both stages.
        if (!linked) {
            std::string log(1024, '\0');
            glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
            error = "a copied program does not link: " + std::string(log.c_str());
            glDeleteProgram(program);
            return 0;
        }
        return program;
    }

    // The values disabled attributes read are context state, not the vertex array's.
    static void BindVertexArray(const VertexArraySpec& spec, GLuint array)
    {
        glBindVertexArray(array);
        for (GLuint a = 0; a < kAttributes; ++a)
            if (!spec.mAttributes[a].mEnabled)
                glVertexAttrib4fv(a, spec.mAttributes[a].mCurrent);
    }

    static void DoClear(const Clear& clear)
    {
        // A clear obeys the write masks and the scissor test, so these are opened first, or the
        // last draw's masks could hold back part of it.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(clear.mColour[0], clear.mColour[1], clear.mColour[2], clear.mColour[3]);
        glClearDepth(clear.mDepth);
        glClearStencil(clear.mStencil);
        glClear(clear.mMask);
    }

    // What each draw changes from the one before it, the frame taken as a loop.
    void PlanChanges(Frame& frame)
    {
        const size_t count = frame.mDraws.size();
        // For each program, the uniforms it holds at the current point of the walk. The loop below
        // leaves the last draw's values there, which are the ones Build uploads before the first
        // frame. It points into the frame's draws, whose uniform lists are not changed here.
        std::vector<const std::vector<UniformValue>*> last(mPrograms.size(), nullptr);
        // The values each program holds when the frame starts: those of its last draw.
        // Likewise the textures and samplers bound when the frame starts.
        for (const Draw& draw : frame.mDraws) {
            last[draw.mProgram] = &draw.mUniforms;
            for (GLuint unit = 0; unit < kUnits; ++unit) {
                // Units a draw does not use are -1 and are skipped, so what remains is the last
                // texture really used on each unit.
                if (draw.mTextures[unit] >= 0)
                    mBoundTextures[unit] = draw.mTextures[unit];
                if (draw.mSamplers[unit] >= 0)
                    mBoundSamplers[unit] = draw.mSamplers[unit];
            }
        }
        // Puts the context in the state a finished frame leaves behind, so that the first replayed
        // frame finds the same bindings as later ones.
        for (GLuint unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, mBoundTextures[unit] >= 0 ? mTextures[size_t(mBoundTextures[unit])] : 0);
            glBindSampler(unit, mBoundSamplers[unit] >= 0 ? mSamplers[size_t(mBoundSamplers[unit])] : 0);
        }
        for (size_t d = 0; d < count; ++d) {
            Draw& draw = frame.mDraws[d];
            // The draw before, wrapping at the start: with 5 draws, draw 0 compares with (0 + 5 -
            // 1) % 5 = 4 and draw 3 with 2. A single draw compares with itself and so changes
            // nothing.
            const Draw& before = frame.mDraws[(d + count - 1) % count];
            draw.mbProgramChanges = draw.mProgram != before.mProgram;
            draw.mbVertexArrayChanges = draw.mVertexArray != before.mVertexArray;
            draw.mbStatesChange = !(draw.mStates == before.mStates);
            for (GLuint unit = 0; unit < kUnits; ++unit) {
                // Records the change and moves the tracked binding on in one step. If two draws
                // use textures 3 and 5 on unit 0, the walk starts at 5, draw 0 switches to 3 and
                // draw 1 back to 5, so the frame ends where it began.
                if (draw.mTextures[unit] >= 0 && draw.mTextures[unit] != mBoundTextures[unit])
                    draw.mTextureChanges.emplace_back(unit, mBoundTextures[unit] = draw.mTextures[unit]);
                if (draw.mSamplers[unit] >= 0 && draw.mSamplers[unit] != mBoundSamplers[unit])
                    draw.mSamplerChanges.emplace_back(unit, mBoundSamplers[unit] = draw.mSamplers[unit]);
            }
            // Compares with the last draw that used the same program, not simply the draw before,
            // because a program keeps its uniforms while others are in use. If three draws of one
            // program hold A, B and B for a uniform, it starts at B: draw 0 sends A, draw 1 sends
            // B and draw 2 sends nothing.
            const std::vector<UniformValue>& held = *last[draw.mProgram];
            for (const UniformValue& value : draw.mUniforms) {
                bool same = false;
                for (const UniformValue& h : held)
                    if (h == value) {
                        same = true;
                        break;
                    }
                if (!same)
                    draw.mUniformChanges.push_back(value);
            }
            last[draw.mProgram] = &draw.mUniforms;
        }
    }

    Frame* mpFrame = nullptr;
    // The index of the texture bound on each unit as PlanChanges walks the frame, -1 where no draw
    // has used the unit.
    int32_t mBoundTextures[kUnits] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mBoundSamplers[kUnits] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<GLuint> mPrograms, mBuffers, mVertexArrays, mTextures, mSamplers;
};

} // namespace glcapture
