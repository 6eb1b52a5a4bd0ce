// The vertex program list and the layouts kept by element mask.

#include "RenderDeviceFixture.h"

#include "render/shaders/D3DShader.h"

#include "gfx/VertexProgram.h"

#include <algorithm>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// Shaders and layouts are kept in static lists that outlast a test, so the fixture empties both
// after each one.
class D3DShaderList : public RenderDeviceFixture {
protected:
    void TearDown() override
    {
        // Both lists go before the base class tears down: releasing the layouts still makes a
        // device call, the unbinding of the current declaration.
        D3DShader::ReleaseVertexDeclarations();
        D3DShader::DestroyAll();
        RenderDeviceFixture::TearDown();
    }
    // Counts the matching lines instead of only finding one, so that a test can tell a message
    // logged once from one logged twice.
    size_t RenderLines(const std::string& fragment) const
    {
        const auto lines = mConsole.Lines();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.channel == "Render" && line.text.find(fragment) != std::string::npos;
        }));
    }
};

// Counts its builds and makes a program for variant 0 on each.
class CountingShader : public D3DShader {
public:
    explicit CountingShader(const char* name) : D3DShader(name) {}
    void SetConstants(const Ptr<Agent>&, const ShaderParams&, int, uint8_t) override {}
    bool Create() override
    {
        ++mBuilds;
        SetVariant(0, new VertexShader("Counting", "", 1), nullptr);
        return true;
    }
    int mBuilds = 0;
};

TEST_F(D3DShaderList, FindingAndRebuildingKeepTheProgramsWhereTheyAre)
{
    CreateStarted();
    // Constructing a shader is enough to list it: nothing else hands these two over, yet CreateAll
    // builds them and FindShader finds them. The test deletes neither; DestroyAll empties the
    // list.
    auto* first = new CountingShader("FirstTestKind");
    auto* second = new CountingShader("SecondTestKind");
    D3DShader::CreateAll();
    D3DShader::ReleaseAllPrograms();
    // Releasing drops the programs but keeps the shader objects, so the pointers held here stay
    // good for the second CreateAll.
    EXPECT_EQ(first->GetProgram(0), nullptr);
    D3DShader::CreateAll();
    EXPECT_EQ(second->mBuilds, 2);
    EXPECT_NE(first->GetProgram(0), nullptr);

    EXPECT_EQ(D3DShader::FindShader(Symbol("SecondTestKind")), second);
    // An empty symbol is a quiet miss: null comes back with no log line, unlike an unknown name.
    EXPECT_EQ(D3DShader::FindShader(Symbol()), nullptr);
    EXPECT_FALSE(RenderLine("Unable to find shader"));
    EXPECT_EQ(D3DShader::FindShader(Symbol("NoSuchKind")), nullptr);
    EXPECT_TRUE(RenderLine("D3DShader::FindShader:Unable to find shader \"\""));

    // A destroyed program that was current is no longer taken for bound.
    RD::SetVertexShaderVariant(second, 0);
    D3DShader::DestroyAll();
    EXPECT_EQ(D3DShader::GetCount(), 0);
    EXPECT_EQ(RD::GetCurrentVertexShader(), nullptr);
}

TEST_F(D3DShaderList, LayoutsAreMadeOncePerMaskWithTheElementsInBitOrder)
{
    CreateStarted();
    // 0x207 sets bits 0, 1, 2 and 9, which give POSITION0, TEXCOORD0, NORMAL0 and TEXCOORD2 in
    // that order. The second bind finds the layout already made.
    EXPECT_EQ(D3DShader::BindVertexDeclaration(VertexElementMask{0x207}), Result::kOk);
    EXPECT_EQ(D3DShader::BindVertexDeclaration(VertexElementMask{0x207}), Result::kOk);
    EXPECT_EQ(CountCalls("CreateVertexDeclaration("), 1u);
    EXPECT_EQ(Calls().front(), "CreateVertexDeclaration(POSITION0 TEXCOORD0 NORMAL0 TEXCOORD2) = declaration 1");
    EXPECT_EQ(Calls().back(), "SetVertexDeclaration(declaration 1)");
    // Vertex alpha and the second normals sit beside the positions and normals.
    EXPECT_EQ(D3DShader::BindVertexDeclaration(VertexElementMask{}.Set(0).Set(2).Set(6).Set(8)), Result::kOk);

    D3DShader::ReleaseVertexDeclarations();
    EXPECT_EQ(Calls().back(), "SetVertexDeclaration(null)");
    EXPECT_EQ(D3DShader::BindVertexDeclaration(VertexElementMask{0x207}), Result::kOk);
    // Three creations: 0x207, the mask of bits 0, 2, 6 and 8, and 0x207 again because the release
    // forgot it.
    EXPECT_EQ(CountCalls("CreateVertexDeclaration("), 3u);
}

TEST_F(D3DShaderList, AFailedLayoutIsTriedAgainAndReportedOnce)
{
    CreateStarted();
    // Only bits 0 to 9 are read, so this mask asks for no element at all.
    const VertexElementMask empty{0xFC00};
    EXPECT_EQ(D3DShader::BindVertexDeclaration(empty), Result::kInvalidCall);
    EXPECT_EQ(D3DShader::BindVertexDeclaration(empty), Result::kInvalidCall);
    // A failure is not kept as a layout, so each bind goes to the device again; only the report is
    // held back after the first. It prints the mask as read: 0xFC00 without bits 10 to 15 is
    // 0x000.
    EXPECT_EQ(CountCalls("CreateVertexDeclaration("), 2u);
    EXPECT_EQ(RenderLines("no layout for element mask 0x000"), 1u);
    EXPECT_EQ(CountCalls("SetVertexDeclaration("), 0u);
}

} // namespace
