// Vertex declarations, programs and constant registers as the device keeps them, seen through
// the recording back-end.

#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace gfx;

namespace {

// Each test gets a new 16x16 device made by a recording driver. It works through the device and
// then checks result codes, the objects handed back, and the text or draw records the driver kept
// of what reached it.
class GfxVertexProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        PresentParameters p;
        p.mBackBufferWidth = 16;
        p.mBackBufferHeight = 16;
        ASSERT_EQ(mDriver.CreateDevice(0, DeviceType::kHal, nullptr, p, mDevice), Result::kOk);
        // Making the device may log calls of its own. Dropping them lets a test count log entries
        // from its own first call.
        mDriver.ClearCalls();
    }
    const std::vector<std::string>& Calls() { return mDriver.GetCalls(); }

    // Declared before the device so that it is destroyed after it: members go in reverse order,
    // and the device came from this driver.
    RecordingDriver mDriver;
    std::unique_ptr<Device> mDevice;
};

// Stores what it is given without checking, so a case can carry values outside the enums, such as
// DeclType(11), as far as the device's own checks.
VertexElement Element(uint16_t stream, uint16_t offset, DeclType type, DeclUsage usage, uint8_t index = 0)
{
    VertexElement element;
    element.mStream = stream;
    element.mOffset = offset;
    element.mType = type;
    element.mUsage = usage;
    element.mUsageIndex = index;
    return element;
}

// Runs each list through one creation call. Apart from the empty and overlong lists, a refused
// case bends one property of a plain position element, and its name says which.
TEST_F(GfxVertexProgram, DeclarationsAreCheckedBeforeTheyAreMade)
{
    const VertexElement position = Element(0, 0, DeclType::kFloat3, DeclUsage::kPosition);
    struct Case {
        const char* mpName;
        std::vector<VertexElement> mElements;
        Result mExpected;
    } cases[] = {
        {"none", {}, Result::kInvalidCall},
        {"position and two texture sets",
         {position, Element(1, 0, DeclType::kFloat2, DeclUsage::kTexCoord),
          Element(1, 8, DeclType::kFloat2, DeclUsage::kTexCoord, 1)},
         Result::kOk},
        {"stream past the last", {Element(kMaxStreams, 0, DeclType::kFloat3, DeclUsage::kPosition)},
         Result::kInvalidCall},
        {"unknown type", {Element(0, 0, DeclType(11), DeclUsage::kPosition)}, Result::kInvalidCall},
        {"unknown usage", {Element(0, 0, DeclType::kFloat3, DeclUsage(8))}, Result::kInvalidCall},
        {"usage index past the last", {Element(0, 0, DeclType::kFloat2, DeclUsage::kTexCoord, 16)},
         Result::kInvalidCall},
        {"usage given twice", {position, Element(1, 0, DeclType::kFloat3, DeclUsage::kPosition)},
         Result::kInvalidCall},
        {"too many", std::vector<VertexElement>(kMaxVertexElements + 1, position), Result::kInvalidCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        // Starts out non-null, so a refusal passes the check below only if the call itself writes
        // null to the output.
        VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(1);
        EXPECT_EQ(mDevice->CreateVertexDeclaration(c.mElements.data(), uint32_t(c.mElements.size()), &declaration),
                  c.mExpected);
        EXPECT_EQ(declaration != nullptr, c.mExpected == Result::kOk);
        // A made declaration comes with one reference for the caller, given back here. A refusal
        // must leave an error text instead.
        if (declaration) {
            EXPECT_EQ(declaration->GetElements().size(), c.mElements.size());
            declaration->Release();
        } else {
            EXPECT_FALSE(mDevice->GetLastError().empty());
        }
    }
    // Index 1, because the log was emptied in SetUp and the refused empty list ran before this
    // one, so one entry is expected ahead of it. The text also fixes the form of an element: usage
    // name, then usage index.
    EXPECT_EQ(Calls()[1], "CreateVertexDeclaration(POSITION0 TEXCOORD0 TEXCOORD1) = declaration 1");
}

TEST_F(GfxVertexProgram, ConstantRegistersKeepWhatWasSetAndRefuseRangesPastTheLast)
{
    // Two registers of four floats each. All the values are exact in binary, so they can be
    // compared with == after the round trip.
    const float values[8] = {1, 2, 3, 4, -0.5f, 0, 0, 1};
    // The count is in registers, not floats: start 94 with count 2 fills registers 94 and 95 from
    // eight floats.
    EXPECT_EQ(mDevice->SetVertexShaderConstantF(94, values, 2), Result::kOk);
    float read[8] = {};
    EXPECT_EQ(mDevice->GetVertexShaderConstantF(94, read, 2), Result::kOk);
    EXPECT_EQ(std::vector<float>(read, read + 8), std::vector<float>(values, values + 8));
    EXPECT_EQ(Calls().back(), "SetVertexShaderConstantF(94, 1 2 3 4, -0.5 0 0 1)");

    // The last register alone is accepted, and one more is refused. An empty range is refused too
    // when it starts past the end. In the final case 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so a
    // limit check on the plain sum would let it through.
    struct Case {
        uint32_t mStart, mCount;
        Result mExpected;
    } cases[] = {
        {kMaxVertexShaderConstants - 1, 1, Result::kOk},
        {kMaxVertexShaderConstants - 1, 2, Result::kInvalidCall},
        {kMaxVertexShaderConstants, 0, Result::kInvalidCall},
        {1, 0xFFFFFFFFu, Result::kInvalidCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mStart);
        // The source array holds just two registers, so the huge count has to be refused before
        // any value is read from it.
        EXPECT_EQ(mDevice->SetVertexShaderConstantF(c.mStart, values, c.mCount), c.mExpected);
    }
    // A refused set leaves the registers alone.
    EXPECT_EQ(mDevice->GetVertexShaderConstantF(94, read, 2), Result::kOk);
    // Element 4 is the first float of register 95. The accepted case above wrote 1 2 3 4 to the
    // last register, so this check needs kMaxVertexShaderConstants to be greater than 96.
    EXPECT_EQ(read[4], -0.5f);
}

TEST_F(GfxVertexProgram, BoundProgramAndLayoutAreHeldAndSeenByDraws)
{
    const VertexElement position = Element(0, 0, DeclType::kFloat3, DeclUsage::kPosition);
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(mDevice->CreateVertexDeclaration(&position, 1, &declaration), Result::kOk);
    // Built directly instead of through the device, with a made-up program number 7 that is easy
    // to recognise in the draw record.
    VertexShader* shader = new VertexShader("Test", "", 7);
    EXPECT_EQ(mDevice->SetVertexDeclaration(declaration), Result::kOk);
    EXPECT_EQ(mDevice->SetVertexShader(shader), Result::kOk);
    // The device's references keep both alive after the caller lets go.
    EXPECT_EQ(declaration->Release(), 1u);
    // Release returns the references left. The 1 is the device's own, so the local pointers are
    // now borrowed and good only while the bindings last.
    EXPECT_EQ(shader->Release(), 1u);
    EXPECT_EQ(mDevice->GetVertexShader()->GetKind(), "Test");

    // Three vertices of four floats, 16 bytes each, which is the stride passed to the draw. The
    // fourth float fills the place of the colour.
    const float triangle[12] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    // Set after the program and the layout on purpose: the draw must still record program 7 and
    // declaration 1, so choosing a fixed format does not unbind them.
    mDevice->SetFVF(Fvf::kPositionColour);
    ASSERT_EQ(mDevice->DrawPrimitiveUP(PrimitiveType::kTriangleList, 1, triangle, 16), Result::kOk);
    // Stops the test here if the count is wrong, since the lines below index the first draw.
    ASSERT_EQ(mDriver.GetDraws().size(), 1u);
    EXPECT_EQ(mDriver.GetDraws()[0].mVertexShader, 7u);
    EXPECT_EQ(mDriver.GetDraws()[0].mVertexDeclaration, 1u);

    // The device held the last reference to the shader, so the local pointer must not be used from
    // here on.
    EXPECT_EQ(mDevice->SetVertexShader(nullptr), Result::kOk);
    EXPECT_EQ(Calls().back(), "SetVertexShader(null)");
    EXPECT_EQ(mDevice->GetVertexShader(), nullptr);
}

// Asks for programs by kind and variant. Which variants exist depends on the kind: Simple has 0
// but not 1, while Cartoon has 1.
TEST_F(GfxVertexProgram, ProgramsAreTheLayersOwnForTheKindsItKnows)
{
    const struct {
        const char* mpKind;
        uint32_t mVariant;
        bool mbKnown;
        const char* mpConstant; // one constant the program declares, or null for registers only
    } kCases[] = {
        {"Simple", 0, true, nullptr},
        {"Simple", 1, false, nullptr},
        {"Cartoon", 1, true, "silhouetteSize"},
        {"CartoonEnv", 1, true, "modelViewXf"},
        {"CartoonNoOutline", 1, false, nullptr},
        {"NoSuchKind", 0, false, nullptr},
        {"", 0, false, nullptr},
    };
    for (const auto& c : kCases) {
        VertexShader* shader = nullptr;
        const Result result = mDevice->CreateVertexShader(c.mpKind, c.mVariant, &shader);
        // Compares success with the expectation, so a refusal may carry any failing code. The
        // error text is what gets checked for the reason.
        EXPECT_EQ(result == Result::kOk, c.mbKnown) << c.mpKind << " " << c.mVariant;
        EXPECT_EQ(shader != nullptr, c.mbKnown) << c.mpKind;
        // A refused kind leaves nothing to inspect or release, so the loop moves on once the
        // message is checked.
        if (shader == nullptr) {
            EXPECT_NE(mDevice->GetLastError().find("no vertex program"), std::string::npos);
            continue;
        }
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // test. GLSL wants the version line ahead of any other code.
        EXPECT_EQ(shader->GetGlsl().rfind("#version 330 core", 0), 0u);
        if (c.mpConstant)
            EXPECT_NE(shader->FindConstant(c.mpConstant), nullptr) << c.mpKind;
        else
            EXPECT_TRUE(shader->GetConstants().empty()) << c.mpKind;
        shader->Release();
    }
    // The environment variant reads no light, so its table has none.
    VertexShader* env = nullptr;
    ASSERT_EQ(mDevice->CreateVertexShader("CartoonEnv", 1, &env), Result::kOk);
    // FindConstant answers null for a name the table lacks, so absence is tested by looking the
    // name up.
    EXPECT_EQ(env->FindConstant("light0Pos"), nullptr);
    EXPECT_EQ(env->FindConstant("bonesPalette"), nullptr);
    env->Release();
    // The same kind and variant succeeded above, so the null output pointer is what gets this call
    // refused.
    EXPECT_EQ(mDevice->CreateVertexShader("Simple", 0, nullptr), Result::kInvalidCall);
}

TEST_F(GfxVertexProgram, ElementsFeedTheInputOfTheirUsage)
{
    // The location depends on usage and index together: texture sets 0, 1 and 2 go to 1, 5 and 9,
    // and set 3 has no input. Blend indices and colour share location 4, so a layout can feed that
    // input from only one of them.
    const struct {
        DeclUsage mUsage;
        uint8_t mIndex;
        uint32_t mLocation;
    } kCases[] = {
        {DeclUsage::kPosition, 0, 0},     {DeclUsage::kTexCoord, 0, 1},  {DeclUsage::kNormal, 0, 2},
        {DeclUsage::kBlendWeight, 0, 3},  {DeclUsage::kBlendIndices, 0, 4}, {DeclUsage::kColor, 0, 4},
        {DeclUsage::kTexCoord, 1, 5},     {DeclUsage::kPosition, 1, 6},  {DeclUsage::kTangent, 0, 7},
        {DeclUsage::kNormal, 1, 8},       {DeclUsage::kTexCoord, 2, 9},  {DeclUsage::kTexCoord, 3, kNoLocation},
        {DeclUsage::kBinormal, 0, kNoLocation}, {DeclUsage::kPSize, 0, kNoLocation},
    };
    // Stream, offset and type stay the same throughout, leaving usage and index as the only things
    // that vary.
    for (const auto& c : kCases)
        EXPECT_EQ(VertexElementLocation(Element(0, 0, DeclType::kFloat3, c.mUsage, c.mIndex)), c.mLocation)
            << int(c.mUsage) << " " << int(c.mIndex);
}

TEST_F(GfxVertexProgram, StreamDrawsOfAProgramReadWhatItsDeclarationLists)
{
    VertexBuffer* positions = nullptr;
    // 36 bytes at a stride of 12 are three positions, exactly enough for the one triangle each
    // draw asks for.
    ASSERT_EQ(mDevice->CreateVertexBuffer(36, 0, Pool::kManaged, &positions), Result::kOk);
    mDevice->SetStreamSource(0, positions, 0, 12);
    VertexShader* shader = nullptr;
    ASSERT_EQ(mDevice->CreateVertexShader("Text", 0, &shader), Result::kOk);
    mDevice->SetVertexShader(shader);
    // A program without a declaration draws nothing.
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1), Result::kInvalidCall);

    // Texture coordinates listed but not bound read the input's default; a stream too short for
    // the listed element is refused.
    const VertexElement elements[2] = {Element(0, 0, DeclType::kFloat3, DeclUsage::kPosition),
                                       Element(1, 0, DeclType::kFloat2, DeclUsage::kTexCoord)};
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, 2, &declaration), Result::kOk);
    mDevice->SetVertexDeclaration(declaration);
    // Stream 1 is listed but has no buffer yet, and the draw still goes through.
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1), Result::kOk) << mDevice->GetLastError();
    VertexBuffer* coordinates = nullptr;
    // 16 bytes at a stride of 8 hold two vertices, while a triangle needs three, or 24 bytes.
    // Binding this buffer turns the draw that just passed into a refused one, and the message must
    // name the stream.
    ASSERT_EQ(mDevice->CreateVertexBuffer(16, 0, Pool::kManaged, &coordinates), Result::kOk);
    mDevice->SetStreamSource(1, coordinates, 0, 8);
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1), Result::kInvalidCall);
    EXPECT_NE(mDevice->GetLastError().find("stream 1"), std::string::npos);

    // Element types the programs do not read are refused at the draw.
    const VertexElement shorts = Element(0, 0, DeclType::kShort4, DeclUsage::kPosition);
    VertexDeclaration* other = nullptr;
    // Making the declaration succeeds, so the type is judged only when drawing. This layout does
    // not list stream 1, so the short buffer still bound there is not what it is testing.
    ASSERT_EQ(mDevice->CreateVertexDeclaration(&shorts, 1, &other), Result::kOk);
    mDevice->SetVertexDeclaration(other);
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1), Result::kInvalidCall);

    // The bindings are undone before the test gives up its own references, so the device is not
    // left holding any of these objects.
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    mDevice->SetStreamSource(1, nullptr, 0, 0);
    mDevice->SetVertexDeclaration(nullptr);
    mDevice->SetVertexShader(nullptr);
    // A braced list needs a single element type, hence the casts to the shared base.
    for (auto* object : {static_cast<RefCounted*>(shader), static_cast<RefCounted*>(declaration),
                         static_cast<RefCounted*>(other)})
        object->Release();
    positions->Release();
    coordinates->Release();
}

} // namespace
