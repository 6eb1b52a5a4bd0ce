// Reading and writing the effect container.

#include "gfx/EffectContainer.h"

#include "gfx/States.h"

#include <cstring>

namespace gfx {

namespace {

constexpr char kMagic[4] = {'Z', 'F', 'X', 'C'};

// A cursor over the caller's bytes, which it does not copy, so they have to outlive it. Each read
// checks mLeft before touching memory and moves mpData and mLeft together. A failed read may
// already have used up part of a field, so the caller gives up instead of trying again.
class Reader {
public:
    // Null data counts as empty whatever size says, so the first read fails instead of following
    // the pointer.
    Reader(const uint8_t* data, size_t size) : mpData(data), mLeft(data ? size : 0) {}

    bool U8(uint8_t& value)
    {
        if (mLeft < 1)
            return false;
        value = *mpData++;
        --mLeft;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (mLeft < 4)
            return false;
        // Built byte by byte, so neither the host's byte order nor alignment matters: 01 02 00 00
        // reads as 513. The casts come before the shifts because a byte of 128 or more shifted by
        // 24 as an int would not fit.
        value = uint32_t(mpData[0]) | uint32_t(mpData[1]) << 8 | uint32_t(mpData[2]) << 16 | uint32_t(mpData[3]) << 24;
        mpData += 4;
        mLeft -= 4;
        return true;
    }
    bool String(std::string& value)
    {
        uint32_t length = 0;
        // U32 has already taken its 4 bytes, so the length is compared with what follows the
        // prefix.
        if (!U32(length) || length > mLeft)
            return false;
        value.assign(reinterpret_cast<const char*>(mpData), length);
        mpData += length;
        mLeft -= length;
        return true;
    }
    // A count of records each at least minBytes long: no larger than what is left can hold, so
    // a damaged count cannot make the reader reserve more than the input's size.
    bool Count(uint32_t& count, size_t minBytes)
    {
        // Dividing avoids the overflow that count * minBytes could have. With 100 bytes left and
        // 12-byte records, a count of 8 passes and 9 is refused.
        return U32(count) && size_t(count) <= mLeft / minBytes;
    }
    bool Magic()
    {
        if (mLeft < 4 || std::memcmp(mpData, kMagic, 4) != 0)
            return false;
        mpData += 4;
        mLeft -= 4;
        return true;
    }
    size_t Left() const { return mLeft; }

private:
    const uint8_t* mpData;
    size_t mLeft;
};

// The counterpart of Reader: appends to mBytes in the same widths and byte order, without checking
// values.
class Writer {
public:
    void U8(uint8_t value) { mBytes.push_back(value); }
    void U32(uint32_t value)
    {
        // Lowest byte first, to match Reader::U32.
        for (int i = 0; i < 4; ++i)
            mBytes.push_back(uint8_t(value >> (8 * i)));
    }
    void String(const std::string& value)
    {
        U32(uint32_t(value.size()));
        mBytes.insert(mBytes.end(), value.begin(), value.end());
    }
    std::vector<uint8_t> mBytes;
};

// Accepts the values up to kBinormal and, apart from that range, kColor.
bool KnownUsage(uint8_t usage)
{
    return usage <= uint8_t(DeclUsage::kBinormal) || usage == uint8_t(DeclUsage::kColor);
}

// Reads one pass in the order WriteEffectContainer writes it. Every list is a count followed by
// its records, and the count is checked against the smallest record size before the vector is
// resized. On failure the pass stays half filled and error holds the reason.
bool ReadPass(Reader& in, EffectPassDesc& pass, std::string& error)
{
    uint32_t count = 0;
    // The comma expression sets the reason and returns false in one statement; the same form is
    // used for each refusal below.
    if (!in.String(pass.mName) || !in.Count(count, 8))
        return (error = "pass header past the end"), false;
    pass.mRenderStates.resize(count);
    for (EffectRenderStateSetting& setting : pass.mRenderStates) {
        if (!in.U32(setting.mState) || !in.U32(setting.mValue))
            return (error = "render states past the end"), false;
        // BeginPass casts this number straight to RenderState, so the range is checked here.
        if (setting.mState >= uint32_t(RenderState::kCount))
            return (error = "unknown render state " + std::to_string(setting.mState)), false;
    }
    if (!in.Count(count, 12))
        return (error = "sampler states past the end"), false;
    pass.mSamplerStates.resize(count);
    for (EffectSamplerStateSetting& setting : pass.mSamplerStates) {
        if (!in.U32(setting.mSampler) || !in.U32(setting.mState) || !in.U32(setting.mValue))
            return (error = "sampler states past the end"), false;
        if (setting.mSampler >= kMaxSamplers || setting.mState >= uint32_t(SamplerState::kCount))
            return (error = "unknown sampler state " + std::to_string(setting.mState) + " of sampler " +
                            std::to_string(setting.mSampler)),
                   false;
    }
    // The smallest binding is an empty name and a register, 4 + 4 bytes.
    if (!in.Count(count, 8))
        return (error = "samplers past the end"), false;
    pass.mSamplers.resize(count);
    for (EffectSamplerBinding& sampler : pass.mSamplers) {
        if (!in.String(sampler.mName) || !in.U32(sampler.mRegister))
            return (error = "samplers past the end"), false;
        if (sampler.mRegister >= kMaxSamplers)
            return (error = "sampler " + sampler.mName + " uses register " + std::to_string(sampler.mRegister)),
                   false;
    }
    if (!in.Count(count, 2))
        return (error = "vertex inputs past the end"), false;
    pass.mInputs.resize(count);
    for (EffectInputSemantic& input : pass.mInputs) {
        uint8_t usage = 0;
        if (!in.U8(usage) || !in.U8(input.mUsageIndex))
            return (error = "vertex inputs past the end"), false;
        // Tested as a raw byte, before the cast to DeclUsage below.
        if (!KnownUsage(usage) || input.mUsageIndex > kMaxUsageIndex)
            return (error = "unknown vertex input usage " + std::to_string(usage)), false;
        input.mUsage = DeclUsage(usage);
    }
    if (!in.String(pass.mVertexGlsl) || !in.String(pass.mFragmentGlsl))
        return (error = "program sources past the end"), false;
    return true;
}

} // namespace

uint32_t EffectParameterFloats(const EffectParameterDesc& parameter)
{
    switch (parameter.mType) {
    case EffectParameterType::kFloat: return 1;
    case EffectParameterType::kVector: return 4;
    case EffectParameterType::kMatrix: return 16;
    // At most 16 * 256 = 4096 for a parameter that came through ReadEffectContainer, which limits
    // mElements.
    case EffectParameterType::kMatrixArray: return 16 * parameter.mElements;
    case EffectParameterType::kTexture: return 0;
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

// Reads the header, the parameters and then the techniques, stopping at the first problem. After a
// failure, out holds whatever was read so far and is not to be used; after a success, error keeps
// its earlier text.
bool ReadEffectContainer(const uint8_t* data, size_t size, EffectContainer& out, std::string& error)
{
    out = EffectContainer();
    Reader in(data, size);
    uint32_t version = 0;
    if (!in.Magic())
        return (error = "not an effect container"), false;
    // When the input ends before the version is complete, the message names version 0.
    if (!in.U32(version) || version != kEffectContainerVersion)
        return (error = "effect container version " + std::to_string(version) + " is not supported"), false;
    uint32_t count = 0;
    // The smallest parameter is 9 bytes: 4 for the name's length, 1 for the type and 4 for the
    // element count.
    if (!in.Count(count, 9))
        return (error = "parameter count past the end"), false;
    out.mParameters.resize(count);
    for (EffectParameterDesc& parameter : out.mParameters) {
        uint8_t type = 0;
        if (!in.String(parameter.mName) || !in.U8(type) || !in.U32(parameter.mElements))
            return (error = "parameters past the end"), false;
        // kTexture is the highest type, so one comparison covers the range before the cast.
        if (type > uint8_t(EffectParameterType::kTexture))
            return (error = "parameter " + parameter.mName + " has unknown type " + std::to_string(type)), false;
        parameter.mType = EffectParameterType(type);
        // Types other than kMatrixArray have to state exactly 1 element.
        const uint32_t most = parameter.mType == EffectParameterType::kMatrixArray ? kMaxEffectMatrixArray : 1;
        if (parameter.mElements < 1 || parameter.mElements > most)
            return (error = "parameter " + parameter.mName + " has " + std::to_string(parameter.mElements) +
                            " elements"),
                   false;
        // Names have to be unique because GetParameterByName returns the first match and a second
        // would be out of reach. The vector already has its full size, so the loop stops at the
        // current entry by address; the entries after it are still blank.
        for (const EffectParameterDesc& earlier : out.mParameters) {
            if (&earlier == &parameter)
                break;
            if (earlier.mName == parameter.mName)
                return (error = "parameter " + parameter.mName + " is declared twice"), false;
        }
    }
    if (!in.Count(count, 8))
        return (error = "technique count past the end"), false;
    out.mTechniques.resize(count);
    for (EffectTechniqueDesc& technique : out.mTechniques) {
        uint32_t passes = 0;
        // The smallest pass is 28 bytes: seven u32 fields, namely three string lengths and four
        // list counts.
        if (!in.String(technique.mName) || !in.Count(passes, 28))
            return (error = "techniques past the end"), false;
        technique.mPasses.resize(passes);
        for (EffectPassDesc& pass : technique.mPasses)
            if (!ReadPass(in, pass, error))
                return (error = "technique " + technique.mName + ": " + error), false;
    }
    // Leftover bytes mean the counts and the data disagree, so the container is refused although
    // every field could be read.
    if (in.Left() != 0)
        return (error = std::to_string(in.Left()) + " bytes after the effect container"), false;
    return true;
}

// Has to write the fields in exactly the order ReadEffectContainer and ReadPass take them, as no
// field carries a tag. A change of layout belongs in both, together with the version and the
// minimum sizes given to Count. Nothing is validated here: an element count of 0, for example, is
// written and then refused on reading.
std::vector<uint8_t> WriteEffectContainer(const EffectContainer& container)
{
    Writer out;
    for (char c : kMagic)
        out.U8(uint8_t(c));
    out.U32(kEffectContainerVersion);
    out.U32(uint32_t(container.mParameters.size()));
    for (const EffectParameterDesc& parameter : container.mParameters) {
        out.String(parameter.mName);
        out.U8(uint8_t(parameter.mType));
        out.U32(parameter.mElements);
    }
    out.U32(uint32_t(container.mTechniques.size()));
    for (const EffectTechniqueDesc& technique : container.mTechniques) {
        out.String(technique.mName);
        out.U32(uint32_t(technique.mPasses.size()));
        for (const EffectPassDesc& pass : technique.mPasses) {
            out.String(pass.mName);
            out.U32(uint32_t(pass.mRenderStates.size()));
            for (const EffectRenderStateSetting& setting : pass.mRenderStates) {
                out.U32(setting.mState);
                out.U32(setting.mValue);
            }
            out.U32(uint32_t(pass.mSamplerStates.size()));
            for (const EffectSamplerStateSetting& setting : pass.mSamplerStates) {
                out.U32(setting.mSampler);
                out.U32(setting.mState);
                out.U32(setting.mValue);
            }
            out.U32(uint32_t(pass.mSamplers.size()));
            for (const EffectSamplerBinding& sampler : pass.mSamplers) {
                out.String(sampler.mName);
                out.U32(sampler.mRegister);
            }
            out.U32(uint32_t(pass.mInputs.size()));
            for (const EffectInputSemantic& input : pass.mInputs) {
                out.U8(uint8_t(input.mUsage));
                out.U8(input.mUsageIndex);
            }
            out.String(pass.mVertexGlsl);
            out.String(pass.mFragmentGlsl);
        }
    }
    // mBytes is a member of a local object, which a plain return would copy; the move hands the
    // buffer over.
    return std::move(out.mBytes);
}

} // namespace gfx
