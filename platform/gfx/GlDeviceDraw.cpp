// GlDevice's draws: the vertex arrays from the streams or from memory, and the programs that
// stand in for the fixed-function stages (FixedPipeline.h), made once per state and kept.

#include "gfx/GlDevice.h"

#include "gfx/AlphaTest.h"
#include "gfx/GlBuffer.h"
#include "gfx/GlDriver.h"
#include "gfx/GlTexture.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gfx {

namespace {

// Maps each primitive type to the OpenGL mode that assembles vertices the same way, so the vertex
// count the draw checks work out can go to OpenGL unchanged.
GLenum Mode(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::kPointList: return GL_POINTS;
    case PrimitiveType::kLineList: return GL_LINES;
    case PrimitiveType::kLineStrip: return GL_LINE_STRIP;
    case PrimitiveType::kTriangleList: return GL_TRIANGLES;
    case PrimitiveType::kTriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::kTriangleFan: return GL_TRIANGLE_FAN;
    }
    // Reached only when the value is none of the cases above; it also keeps each path returning a
    // mode.
    return GL_POINTS;
}

// Compiles one stage and hands it to the caller, who must delete it. On failure the shader object
// is deleted here, error receives the driver's log and the result is 0, a name OpenGL never gives
// to a shader. On success error is left as it was.
GLuint Compile(GLenum kind, const std::string& source, std::string& error)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log is cut to 1023 characters and a terminating zero, so a long driver message loses
        // its end.
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "a vertex" : "a pixel") + " stage does not compile: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The two stages linked into a program; 0, with the driver's log after what, when they do not link.
// The stages stay the caller's.
GLuint Link(GLuint vertex, GLuint fragment, const std::string& what, std::string& error)
{
    // Needs two compiled stages; callers test for 0 before they get here. The stages are left
    // attached, so a caller may delete them right after: OpenGL only marks an attached shader and
    // frees it when the program goes.
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = what + " does not link: " + log;
    glDeleteProgram(program);
    return 0;
}

// An effect pass's program; 0, with the reason, when a stage does not compile or link. The passes
// write depth for a -w..w clip range; with clip control the range is already 0..w and the remap
// would push the near half out, so it is left out.
GLuint BuildEffectPass(const EffectPassDesc& pass, bool zeroToOneDepth, std::string& error)
{
    std::string vertexSource = pass.mVertexGlsl;
    const std::string remap = "gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;";
    // The remap is matched as exact text, so the pass sources must keep this spelling for it to be
    // removed. Left in under clip control, a vertex with z 0.25 and w 1 would get 0.25 * 2 - 1 =
    // -0.5 and be clipped. The search goes on from the same position, because the erase moves the
    // following text there.
    if (zeroToOneDepth)
        for (size_t at = vertexSource.find(remap); at != std::string::npos; at = vertexSource.find(remap, at))
            vertexSource.erase(at, remap.size());
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (vertex == 0)
        return 0;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, pass.mFragmentGlsl, error);
    // A fragment stage that failed has already put its reason in error, so linking is skipped and
    // that message stays. The vertex stage is deleted below in either case.
    const GLuint program = fragment != 0 ? Link(vertex, fragment, "pass " + pass.mName, error) : 0;
    glDeleteShader(vertex);
    if (fragment != 0)
        glDeleteShader(fragment);
    return program;
}

} // namespace

// Deletes what the draws made on demand and sets the names back to 0, so a later draw would make
// them again. The context that owns them must be current. A second call finds empty maps and zero
// names and deletes nothing.
void GlDevice::DestroyPrograms()
{
    for (auto& entry : mPrograms)
        glDeleteProgram(entry.second.mName);
    mPrograms.clear();
    for (auto& entry : mEffectPrograms)
        glDeleteProgram(entry.second.mName);
    mEffectPrograms.clear();
    // Clearing the map has invalidated the kept iterator too. UseEffectProgram tests this pointer
    // before it uses the iterator, so resetting the pointer is enough.
    mpLastEffectProgram = nullptr;
    // An entry may be 0 for a stage that did not compile; OpenGL ignores deleting shader 0.
    for (auto& entry : mVertexProgramStages)
        glDeleteShader(entry.second);
    mVertexProgramStages.clear();
    if (mVertexStage)
        glDeleteShader(mVertexStage);
    if (mVertexArray)
        glDeleteVertexArrays(1, &mVertexArray);
    // A new vertex array starts with its attributes disabled, so the remembered ones must not be
    // taken as already specified.
    mbAttributesKnown = false;
    if (mStreamBuffer)
        glDeleteBuffers(1, &mStreamBuffer);
    mVertexStage = mVertexArray = mStreamBuffer = 0;
}

// The stage is compiled when a draw first uses the program (VertexProgramStage): compiling every
// program the engine makes at device creation was most of a software renderer's start-up.
Result GlDevice::CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader)
{
    return Device::CreateVertexShader(kind, variant, shader);
}

// A trial build with the same function the draws use, so a pass accepted here was built with the
// same depth handling. The program is not kept: UseEffectProgram builds its own at the first draw.
// On failure the reason stays in mLastError.
Result GlDevice::CompileEffectPass(const EffectPassDesc& pass)
{
    const GLuint program = BuildEffectPass(pass, mbZeroToOneDepth, mLastError);
    if (program == 0)
        return Result::kInvalidCall;
    glDeleteProgram(program);
    return Result::kOk;
}

// Keeps the addresses of the effect and the pass, not copies, so both must stay alive and in place
// until LeaveEffectPass. From here on UseProgram takes the effect's branch in place of the fixed
// stages.
void GlDevice::ApplyEffectPass(const Effect& effect, const EffectPassDesc& pass)
{
    mpDrawEffect = &effect;
    mpDrawEffectPass = &pass;
    // A texture set on the effect goes to its sampler's register now, as the pass starts or its
    // changes are committed; a texture the caller binds there afterwards wins until the next
    // commit, and one the effect does not hold is left as bound.
    for (const EffectSamplerBinding& sampler : pass.mSamplers) {
        const std::string prefix = "Sampler_";
        // Only samplers named with the prefix lead to a texture parameter: Sampler_Base is looked
        // up as Base, the text after the first 8 characters. Registers past the device's samplers
        // are passed over.
        if (sampler.mRegister >= kMaxSamplers || sampler.mName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const Effect::Handle parameter = effect.GetParameterByName(sampler.mName.c_str() + prefix.size());
        // Handle 0 means there is no such parameter, as handles are the parameter's index plus
        // one. A missing parameter or an unset texture leaves the register's binding alone.
        if (Texture* texture = parameter != 0 ? effect.GetTextureValue(parameter) : nullptr)
            SetTexture(sampler.mRegister, texture);
    }
}

void GlDevice::LeaveEffectPass(const Effect& effect)
{
    // Only the effect whose pass is current can end it, so a late call for another effect does not
    // switch off the pass that replaced it.
    if (mpDrawEffect == &effect) {
        mpDrawEffect = nullptr;
        mpDrawEffectPass = nullptr;
    }
}

// Finds or builds the program of the current pass, puts it in use and sends the values whose
// stamps moved. UseProgram calls it only while a pass is set, as both pointers are followed
// without a test. On failure nothing is stored, and mLastError holds the reason.
bool GlDevice::UseEffectProgram()
{
    const Effect& effect = *mpDrawEffect;
    const EffectPassDesc& pass = *mpDrawEffectPass;
    const std::vector<EffectParameterDesc>& parameters = effect.GetContainer().mParameters;
    // The pass counts by its address, so the same effect has one program for each pass descriptor.
    const auto key = std::make_pair(effect.GetId(), &pass);
    // Runs of draws use one pass: the last one's program is found without the look-up.
    auto found = mpLastEffectProgram != nullptr && mLastEffectProgramKey == key ? mLastEffectProgramEntry
                                                                                 : mEffectPrograms.find(key);
    if (found == mEffectPrograms.end()) {
        EffectProgram program;
        program.mName = BuildEffectPass(pass, mbZeroToOneDepth, mLastError);
        if (program.mName == 0)
            return false;
        glUseProgram(program.mName);
        // Textures get a -1 so that the list keeps the order of the parameters: entry i here,
        // parameter i and handle i + 1 must stay the same value in the loop below.
        for (const EffectParameterDesc& parameter : parameters)
            program.mLocations.push_back(parameter.mType == EffectParameterType::kTexture
                                             ? -1
                                             : glGetUniformLocation(program.mName, parameter.mName.c_str()));
        // Sampler registers are fixed for a pass, so they are written once, when the program is
        // made. A program keeps its uniforms while others are in use.
        for (const EffectSamplerBinding& sampler : pass.mSamplers) {
            const GLint location = glGetUniformLocation(program.mName, sampler.mName.c_str());
            if (location >= 0 && sampler.mRegister < kMaxSamplers)
                glUniform1i(location, GLint(sampler.mRegister));
        }
        // Stamp 0 stands for nothing sent yet, so the first draw sends the values whose stamps are
        // not 0.
        program.mSentStamps.assign(parameters.size(), 0);
        found = mEffectPrograms.emplace(key, std::move(program)).first;
        ++mProgramsMade;
    }
    mpLastEffectProgram = &found->second;
    mLastEffectProgramKey = key;
    mLastEffectProgramEntry = found;
    EffectProgram& program = found->second;
    // This must come before the values: glUniform writes to whichever program is in use, and a
    // program found in the map may not be the current one.
    glUseProgram(program.mName);
    // A program keeps its uniforms: it is sent only the values that changed since it last drew,
    // and when no value of the effect changed since then, none is looked at.
    const uint64_t latest = effect.GetLatestValueStamp();
    if (latest == program.mLatestStamp)
        return true;
    program.mLatestStamp = latest;
    for (size_t i = 0; i < parameters.size() && i < program.mLocations.size(); ++i) {
        const GLint location = program.mLocations[i];
        if (location < 0)
            continue;
        const Effect::Handle handle = Effect::Handle(i + 1);
        const uint64_t stamp = effect.GetValueStamp(handle);
        if (stamp == program.mSentStamps[i])
            continue;
        const std::vector<float>* value = effect.GetValue(handle);
        // A value with no floats is skipped before its stamp is recorded, so it still counts as
        // unsent when the effect's stamp next moves.
        if (value == nullptr || value->empty())
            continue;
        program.mSentStamps[i] = stamp;
        const GLsizei count = GLsizei(parameters[i].mElements);
        // The size tests keep OpenGL from reading past the end of the value. A matrix array of 3
        // elements needs 3 * 16 = 48 floats, and with fewer nothing is sent.
        switch (parameters[i].mType) {
        case EffectParameterType::kFloat: glUniform1f(location, (*value)[0]); break;
        case EffectParameterType::kVector:
            if (value->size() >= 4)
                glUniform4fv(location, 1, value->data());
            break;
        case EffectParameterType::kMatrix:
            // Stored row by row as the device's matrices are; read as columns, the program's
            // matrix times a column vector gives the row vector times the matrix.
            if (value->size() >= 16)
                glUniformMatrix4fv(location, 1, GL_FALSE, value->data());
            break;
        case EffectParameterType::kMatrixArray:
            if (count > 0 && value->size() >= size_t(count) * 16)
                glUniformMatrix4fv(location, count, GL_FALSE, value->data());
            break;
        case EffectParameterType::kTexture: break;
        }
    }
    return true;
}

// The stage stays owned by the map until DestroyPrograms, because several programs can link the
// same vertex program with different pixel stages. Callers must not delete it.
GLuint GlDevice::VertexProgramStage(const VertexShader& shader)
{
    const auto found = mVertexProgramStages.find(shader.GetId());
    if (found != mVertexProgramStages.end())
        return found->second;
    // A stage that does not compile is remembered as 0: its draws fail without compiling again.
    const GLuint stage = Compile(GL_VERTEX_SHADER, shader.GetGlsl(), mLastError);
    mVertexProgramStages.emplace(shader.GetId(), stage);
    return stage;
}

// The program must already be in use. The registers are compared as bytes with the copy of what
// the program holds, which UseProgram sizes only when the program has a register uniform; hence
// the location is tested before the copy is read.
void GlDevice::SendVertexProgramConstants(Program& program, const VertexShader& shader)
{
    // The registers go when they changed; the named constants are few and go every draw.
    constexpr size_t kRegisterFloats = kProgramRegisters * 4;
    if (program.mRegisters >= 0 &&
        std::memcmp(program.mSentRegisters.data(), &mVertexConstants[0][0], kRegisterFloats * sizeof(float)) != 0) {
        std::memcpy(program.mSentRegisters.data(), &mVertexConstants[0][0], kRegisterFloats * sizeof(float));
        glUniform4fv(program.mRegisters, kProgramRegisters, program.mSentRegisters.data());
    }
    const std::vector<NamedConstant>& constants = shader.GetConstants();
    for (size_t i = 0; i < constants.size() && i < program.mNamed.size(); ++i) {
        const GLint location = program.mNamed[i];
        const std::vector<float>& values = constants[i].mValues;
        if (location < 0)
            continue;
        // The number of floats picks the uniform call: 1, 3 and 4 are a scalar and vectors, and
        // the rest go as 4 by 4 matrices, so 32 floats are sent as an array of 2.
        switch (values.size()) {
        case 1: glUniform1f(location, values[0]); break;
        case 3: glUniform3fv(location, 1, values.data()); break;
        case 4: glUniform4fv(location, 1, values.data()); break;
        default: glUniformMatrix4fv(location, GLsizei(values.size() / 16), GL_FALSE, values.data()); break;
        }
    }
}

// Gets a program ready for the next draw in this order: refresh changed textures, choose the
// effect's program or look one up by state, build it on a first use, then send the uniforms that
// differ from the last ones sent to it. On false the caller must not draw; mLastError is where the
// build steps leave their reason.
bool GlDevice::UseProgram(bool vertexProgram)
{
    // A texture changed after it was bound is drawn as it is now.
    for (uint32_t stage = 0; stage < kMaxSamplers; ++stage) {
        auto* texture = static_cast<GlTexture*>(mTextures[stage]);
        if (texture && texture->HasChanges()) {
            glActiveTexture(GL_TEXTURE0 + stage);
            texture->Prepare(mpContextToken, Uploads(true));
        }
    }
    if (mpDrawEffectPass != nullptr)
        return UseEffectProgram();
    // One bit for each stage that has a texture: textures on stages 0 and 2 give 1 + 4 = 5. It
    // goes into the key, so binding or removing a texture can select another program.
    uint32_t bound = 0;
    for (uint32_t stage = 0; stage < kFixedStages; ++stage)
        bound |= mTextures[stage] ? 1u << stage : 0u;
    ShaderKey key;
    // With a pixel program bound the stages stay at their defaults in the key, so changes to the
    // texture stages do not make further programs.
    if (mpPixelShader)
        key.mPixelShader = mpPixelShader->GetId();
    else
        key.mStages = MakeFixedPipelineKey(mState, bound);
    // A bound vertex program takes part only when the draw asks for it. Draws from memory do not,
    // so their key has vertex program 0 and they use the fixed vertex stage.
    const VertexShader* vertexShader = vertexProgram ? mpVertexShader : nullptr;
    if (vertexShader)
        key.mVertexShader = vertexShader->GetId();

    auto found = mPrograms.find(key);
    // The offsets used below depend on this layout: 0 to 15 the matrix, 16 to 31 the bump
    // matrices, 32 to 39 the luminance pairs, 40 and 41 the alpha test. A change to mSent must
    // change them together.
    static_assert(std::size(Program().mSent) == 42, "matrix, bump matrices, luminance, alpha test");
    if (found == mPrograms.end()) {
        // The fixed vertex stage is compiled once and shared by the programs that use it. A
        // failure leaves the name 0, so the next draw that needs a new program tries again.
        if (mVertexStage == 0 && (mVertexStage = Compile(GL_VERTEX_SHADER, FixedVertexProgram(), mLastError)) == 0)
            return false;
        const GLuint vertexStage = vertexShader ? VertexProgramStage(*vertexShader) : mVertexStage;
        if (vertexStage == 0)
            return false;
        GLuint fragment = Compile(GL_FRAGMENT_SHADER,
                                  FixedPixelProgram(key.mStages, mpPixelShader ? mpPixelShader->GetGlsl() : ""),
                                  mLastError);
        if (fragment == 0)
            return false;
        Program program;
        program.mName = Link(vertexStage, fragment, "a program", mLastError);
        // Unlike the vertex stages, the pixel stage serves this program only. It can go whether or
        // not the link worked, since the linked program keeps what it needs.
        glDeleteShader(fragment);
        if (program.mName == 0)
            return false;
        glUseProgram(program.mName);
        // Texture stage i reads texture unit i, which never changes, so it is set only here. A
        // name the program does not use has location -1, and OpenGL ignores writes to that.
        for (int i = 0; i < int(kFixedStages); ++i)
            glUniform1i(glGetUniformLocation(program.mName, ("uZarnTexture" + std::to_string(i)).c_str()), i);
        program.mWorldViewProjection = glGetUniformLocation(program.mName, "uZarnWorldViewProjection");
        program.mDepthZeroToOne = glGetUniformLocation(program.mName, "uZarnDepthZeroToOne");
        program.mBumpMatrix = glGetUniformLocation(program.mName, "uZarnBumpMatrix");
        program.mBumpLuminance = glGetUniformLocation(program.mName, "uZarnBumpLuminance");
        program.mAlphaFunc = glGetUniformLocation(program.mName, "uZarnAlphaFunc");
        program.mAlphaRef = glGetUniformLocation(program.mName, "uZarnAlphaRef");
        if (vertexShader) {
            program.mRegisters = glGetUniformLocation(program.mName, "c");
            if (program.mRegisters >= 0) {
                // The program is given zeros so that it and the copy agree from the start;
                // SendVertexProgramConstants relies on that when it sends only after a difference.
                program.mSentRegisters.assign(kProgramRegisters * 4, 0.0f);
                glUniform4fv(program.mRegisters, kProgramRegisters, program.mSentRegisters.data());
            }
            // Stored in the order of the shader's constants, as SendVertexProgramConstants pairs
            // the two lists by index.
            for (const NamedConstant& constant : vertexShader->GetConstants())
                program.mNamed.push_back(glGetUniformLocation(program.mName, constant.mName.c_str()));
        }
        found = mPrograms.emplace(key, program).first;
        ++mProgramsMade;
    }

    Matrix world, view, projection;
    mState.GetTransform(TransformType::kWorld, world);
    mState.GetTransform(TransformType::kView, view);
    mState.GetTransform(TransformType::kProjection, projection);
    // Vectors are rows here, so the matrices apply from left to right: world, then view, then
    // projection.
    const Matrix wvp = Multiply(Multiply(world, view), projection);
    // Laid out exactly as mSent, so each group can be compared and stored as a block.
    float values[std::size(Program().mSent)];
    std::memcpy(values, &wvp.m[0][0], 16 * sizeof(float));
    float* matrices = values + 16;
    float* luminance = values + 32;
    // The states hold 32-bit words, so each passes through BitsFloat on its way into the array.
    // Stage 1, for example, fills entries 20 to 23 with its matrix and 34 and 35 with its
    // luminance scale and offset.
    for (uint32_t stage = 0; stage < kFixedStages; ++stage) {
        matrices[stage * 4 + 0] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvMat00));
        matrices[stage * 4 + 1] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvMat01));
        matrices[stage * 4 + 2] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvMat10));
        matrices[stage * 4 + 3] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvMat11));
        luminance[stage * 2 + 0] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvLScale));
        luminance[stage * 2 + 1] = BitsFloat(mState.Stage(stage, TextureStageState::kBumpEnvLOffset));
    }
    const AlphaTestUniforms alpha = GetAlphaTest(mState);
    // Held as floats only so they can be compared with the rest; the uniforms themselves are sent
    // as integers.
    values[40] = float(alpha.mFunction);
    values[41] = float(alpha.mReference);
    Program& program = found->second;
    glUseProgram(program.mName);
    if (vertexShader)
        SendVertexProgramConstants(program, *vertexShader);
    // A new program has no earlier values to compare with, so its first draw sends every group.
    // The depth convention is sent only here, which requires mbZeroToOneDepth to stay the same for
    // as long as the program lives.
    if (!program.mbSentOnce) {
        glUniform1i(program.mDepthZeroToOne, mbZeroToOneDepth ? 1 : 0);
        program.mbSentOnce = true;
        std::memcpy(program.mSent, values, sizeof values);
        glUniformMatrix4fv(program.mWorldViewProjection, 1, GL_FALSE, values);
        glUniform4fv(program.mBumpMatrix, GLsizei(kFixedStages), matrices);
        glUniform2fv(program.mBumpLuminance, GLsizei(kFixedStages), luminance);
        glUniform1i(program.mAlphaFunc, alpha.mFunction);
        glUniform1i(program.mAlphaRef, alpha.mReference);
        return true;
    }
    // Each group is compared as bytes and sent on its own: moving an object costs one matrix and
    // leaves the bump and alpha values alone.
    if (std::memcmp(program.mSent, values, 16 * sizeof(float)) != 0)
        glUniformMatrix4fv(program.mWorldViewProjection, 1, GL_FALSE, values);
    if (std::memcmp(program.mSent + 16, matrices, 16 * sizeof(float)) != 0)
        glUniform4fv(program.mBumpMatrix, GLsizei(kFixedStages), matrices);
    if (std::memcmp(program.mSent + 32, luminance, 8 * sizeof(float)) != 0)
        glUniform2fv(program.mBumpLuminance, GLsizei(kFixedStages), luminance);
    if (std::memcmp(program.mSent + 40, values + 40, 2 * sizeof(float)) != 0) {
        glUniform1i(program.mAlphaFunc, alpha.mFunction);
        glUniform1i(program.mAlphaRef, alpha.mReference);
    }
    std::memcpy(program.mSent, values, sizeof values);
    return true;
}

// Points the shared vertex array at a draw's vertices. A memoryBuffer of 0 means the attributes
// come from the bound streams; otherwise they all come from that one buffer with the given stride
// and offset. The specification is first worked out for every location, then compared with the
// last one, and goes to OpenGL only when it differs.
void GlDevice::BindAttributes(const VertexLayout& layout, GLuint memoryBuffer, uint32_t memoryStride,
                              size_t memoryOffset)
{
    if (mVertexArray == 0)
        glGenVertexArrays(1, &mVertexArray);
    // Bound even when the attributes turn out unchanged, because the draw and the index buffer
    // binding that follow both act on the bound vertex array.
    glBindVertexArray(mVertexArray);
    // What each location reads; a run of draws from the same streams specifies it once.
    AttributeSpec specs[VertexLayout::kMaxAttributes] = {};
    for (GLuint location = 0; location < VertexLayout::kMaxAttributes; ++location) {
        const VertexAttribute& a = layout.mAttributes[location];
        AttributeSpec& spec = specs[location];
        // A location left here keeps buffer 0, which the loop below takes as disabled with a
        // constant value.
        if (!a.mbPresent || location >= layout.mAttributeCount) {
            // Without a stream the fixed stage's colour is white, and a program's vertex alpha
            // (location 6) opaque.
            spec.mDefaultOne = layout.mbProgramInputs ? location == 6 : location == VertexLayout::kColour;
            continue;
        }
        spec.mBuffer = memoryBuffer;
        spec.mStride = memoryStride;
        spec.mOffset = memoryOffset + a.mOffset;
        // The stream's buffer is used without a null test, so a layout must name only streams that
        // have one. The offsets add up: a stream bound at byte 64 with an attribute at byte 12 is
        // read from byte 76.
        if (spec.mBuffer == 0) {
            const StreamSource& source = mStreams[a.mStream];
            spec.mBuffer = static_cast<GlVertexBuffer*>(source.mpBuffer)->Prepare(mpContextToken);
            spec.mStride = source.mStride;
            spec.mOffset = size_t(source.mOffset) + a.mOffset;
        }
        // 0 components marks a packed colour, which needs another format in the pointer call
        // below.
        spec.mComponents = a.mbPackedColour ? 0 : a.mComponents;
    }
    // OpenGL may give a deleted buffer's name to a new buffer, so equal names prove nothing once a
    // buffer has been deleted. A changed deletion count therefore forces the attributes to be
    // specified again.
    if (mbAttributesKnown && mAttributesDeletions == GlBufferObject::GetDeletions() &&
        std::memcmp(specs, mAttributes, sizeof specs) == 0)
        return;
    std::memcpy(mAttributes, specs, sizeof specs);
    mbAttributesKnown = true;
    mAttributesDeletions = GlBufferObject::GetDeletions();
    for (GLuint location = 0; location < VertexLayout::kMaxAttributes; ++location) {
        const AttributeSpec& spec = specs[location];
        if (spec.mBuffer == 0) {
            glDisableVertexAttribArray(location);
            // Disabled locations read either 1, 1, 1, 1 or 0, 0, 0, 1; the last component is 1 in
            // both cases.
            const float fill = spec.mDefaultOne ? 1.0f : 0.0f;
            glVertexAttrib4f(location, fill, fill, fill, 1.0f);
            continue;
        }
        // glVertexAttribPointer records the buffer bound at that moment, so the bind has to come
        // first for each location.
        glBindBuffer(GL_ARRAY_BUFFER, spec.mBuffer);
        glEnableVertexAttribArray(location);
        // A packed colour is four bytes in the order blue, green, red, alpha. GL_BGRA puts them
        // back in order, and the normalising flag it requires maps 0 to 255 onto 0 to 1, so 128
        // arrives as about 0.502.
        if (spec.mComponents == 0)
            glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(spec.mStride),
                                  reinterpret_cast<void*>(spec.mOffset));
        else
            glVertexAttribPointer(location, GLint(spec.mComponents), GL_FLOAT, GL_FALSE, GLsizei(spec.mStride),
                                  reinterpret_cast<void*>(spec.mOffset));
    }
}

// The check comes first because it fills the layout and the vertex count that the later steps use.
// The layout also says whether the bound vertex program takes part. When the check or the program
// fails, no attribute is touched and nothing is drawn.
Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    VertexLayout layout;
    uint32_t count = 0;
    Result result = CheckDraw(type, startVertex, primitiveCount, layout, count);
    if (result != Result::kOk)
        return result;
    if (!UseProgram(layout.mbProgramInputs))
        return Result::kNotAvailable;
    BindAttributes(layout, 0, 0, 0);
    // The vertex array now describes the streams. Without this reset a later draw from memory with
    // the same layout as the last one would skip its attributes and read the streams instead.
    mMemoryLayout = 0;
    glDrawArrays(Mode(type), GLint(startVertex), GLsizei(count));
    return Result::kOk;
}

// Works as DrawPrimitive does, with an index buffer added. The lowest index and the vertex count
// are only hints and are not used.
Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t /*minIndex*/,
                                      uint32_t /*numVertices*/, uint32_t startIndex, uint32_t primitiveCount)
{
    VertexLayout layout;
    uint32_t count = 0;
    Result result = CheckIndexedDraw(type, baseVertex, startIndex, primitiveCount, layout, count);
    if (result != Result::kOk)
        return result;
    if (!UseProgram(layout.mbProgramInputs))
        return Result::kNotAvailable;
    BindAttributes(layout, 0, 0, 0);
    mMemoryLayout = 0;
    auto* indices = static_cast<GlIndexBuffer*>(mpIndices);
    // The index buffer binding is part of the vertex array, so it must follow BindAttributes,
    // which binds that array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Prepare(mpContextToken));
    const bool wide = indices->GetFormat() == Format::kIndex32;
    // OpenGL takes the start as a byte offset: index 30 is byte 60 with 16-bit indices and byte
    // 120 with 32-bit ones. baseVertex is added to each index after it is read and may be
    // negative.
    glDrawElementsBaseVertex(Mode(type), GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<void*>(size_t(startIndex) * (wide ? 4 : 2)), baseVertex);
    return Result::kOk;
}

// Copies the caller's vertices into one reused buffer and draws from its start. The copy is
// complete when glBufferData returns, so the caller may free or change the data after the call.
// Outside an effect pass the fixed vertex stage is used, even with a vertex program bound.
Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride)
{
    uint32_t count = 0;
    Result result = CheckMemoryDraw(type, primitiveCount, data, stride, count);
    if (result != Result::kOk)
        return result;
    if (!UseProgram())
        return Result::kNotAvailable;
    if (mStreamBuffer == 0)
        glGenBuffers(1, &mStreamBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mStreamBuffer);
    // A fresh store each draw: the driver never waits for a draw still reading the last one.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * stride), data, GL_STREAM_DRAW);
    // A run of draws from memory of one layout specifies its attributes once.
    const uint64_t memoryLayout = uint64_t(mFvf) << 32 | stride;
    // The format fills the high 32 bits and the stride the low 32, so a change in either gives a
    // different value. Skipping the attributes is sound because the buffer keeps its name when its
    // store is replaced, and the attribute pointers refer to the name.
    if (memoryLayout != mMemoryLayout) {
        BindAttributes(LayoutForMemory(mFvf), mStreamBuffer, stride, 0);
        mMemoryLayout = memoryLayout;
    } else {
        // BindAttributes would have bound the vertex array; when it is skipped, the array still
        // has to be current for the draw.
        glBindVertexArray(mVertexArray);
    }
    glDrawArrays(Mode(type), 0, GLsizei(count));
    return Result::kOk;
}

} // namespace gfx
