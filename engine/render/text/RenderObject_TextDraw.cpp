// Preparing, queueing and drawing the text: the anchor projected through the scene's camera, a
// screen-space box of the reference size, the background, and the glyphs with their shadow and
// reveal.
#include "render/text/RenderObject_Text.h"

#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Matrix4.h"
#include "foundation/Quaternion.h"
#include "foundation/Transform.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceScreenTransforms.h"
#include "render/lists/RenderList.h"
#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Selectable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace RD = RenderDevice;
using gfx::RenderState;
using gfx::SamplerState;

// A text passes through three steps: the layout is brought up to date, Render decides whether to
// queue it for the alpha pass, and Draw puts it on the screen. Draw turns the anchor into
// fractions of the screen, then works in an orthographic box as high as the reference screen, so
// that the text scales with the window. The background comes first, then the glyph quads in up to
// two passes, shadow and text. How many quads show follows from the playback progress within the
// current page, counted in text order although the quads lie grouped by texture page.
void RenderObject_Text::Prepare()
{
    if (mbLayoutDirty || GetCurrentPage() != mCurPage)
        Layout();
}

void RenderObject_Text::ReportNoFont()
{
    // An empty text returns before the flag is set, so the report still comes once there is
    // something to draw.
    if (mbNoFontReported || mText.Length() == 0)
        return;
    mbNoFontReported = true;
    ConsoleLine line(0, nullptr);
    line << "Text \"" << (mpAgent != nullptr ? mpAgent->mName : String()) << "\" is not drawn: ";
    if (mhFont.GetHandleObjectInfo() != nullptr)
        line << "its font \"" << mhFont.GetObjectName() << "\" cannot be loaded";
    else
        line << "it has no font (its \"Text Font\" key names none)";
}

void RenderObject_Text::Render(int32_t pass)
{
    // Tested before the pass, so a missing font is reported whichever pass asks first.
    if (ResolveFont() == nullptr) {
        ReportNoFont();
        return;
    }
    // A fully transparent text is still queued when it has a background, which has a colour of its
    // own. The negated test also counts an alpha that is not a number as transparent.
    if (!(mColor.a >= 1e-6f) && (mFlags & kBackground) == 0)
        return;
    int width = 0, height = 0;
    if (pass != eObjectPassAlpha || !RenderDevice::GetWindowClientSize(width, height))
        return;
    if (mpAgent == nullptr || !mpAgent->GetSceneCamera())
        return;
    RenderList::RenderObject(*this, eObjectPassAlpha);
}

void RenderObject_Text::Draw(int32_t /*pass*/)
{
    // Cleared before any return, so a Draw that stops early leaves 0 and not the last count.
    mLastDrawnQuads = 0;
    // The controller may have moved on to another page since Prepare, so the same test is made
    // again.
    if (mbLayoutDirty || GetCurrentPage() != mCurPage)
        Layout();
    // Without text there is only the frame to draw, and only when a minimum width or height gives
    // it a size.
    if (mText.Length() == 0 &&
        !((mFlags & kBackground) != 0 && (mMinWidth >= 1e-6f || mMinHeight >= 1e-6f)))
        return;
    Agent* agent = mpAgent;
    Node* node = agent != nullptr ? agent->mpNode.Get() : nullptr;
    Ptr<Camera> camera = agent != nullptr ? agent->GetSceneCamera() : nullptr;
    Font* font = ResolveFont();
    if (node == nullptr || !camera || font == nullptr)
        return;

    RD::SetCamera(camera.Get());
    RD::SetRenderState(RenderState::kClipping, 1);
    RD::SetCullMode(gfx::Cull::kNone);
    RD::SetRenderState(RenderState::kZEnable, 1);
    // Depth is tested but not written, since the blended edges of a quad would otherwise hide
    // things drawn later behind them.
    RD::SetRenderState(RenderState::kZWriteEnable, 0);
    RD::SetRenderState(RenderState::kZFunc, gfx::Compare::kLessEqual);
    const uint32_t filter = font->mbFiltered ? gfx::Filter::kLinear : gfx::Filter::kPoint;
    RD::SetSamplerState(0, SamplerState::kMinFilter, filter);
    RD::SetSamplerState(0, SamplerState::kMagFilter, filter);
    RD::SetSamplerState(0, SamplerState::kMipFilter, filter);
    RD::SetSamplerState(0, SamplerState::kAddressU, gfx::Address::kWrap);
    RD::SetSamplerState(0, SamplerState::kAddressV, gfx::Address::kWrap);
    D3DShader* program = D3DShader::FindShader(Symbol("Text"));
    if (program == nullptr)
        return;
    RD::SetVertexShader(program);
    RD::BindDefaultPixelShader();

    // The anchor in the agent's space, moved to its selection box's edges when asked.
    Vector3 p = mOffset;
    // The vertical bits move y to the box's centre and then to an edge: for a box from 0 to 2, top
    // adds 2, middle 1 and bottom 0. The box acts on x and z only for a confined text. Without a
    // selectable the offset alone places the anchor.
    if (Selectable* selectable = node->GetObject<Selectable>(Symbol(), false)) {
        const Vector3 centre = (selectable->mBoundingBox.mMin + selectable->mBoundingBox.mMax) * 0.5f;
        const Vector3 extent = (selectable->mBoundingBox.mMax - selectable->mBoundingBox.mMin) * 0.5f;
        if ((mFlags & kAlignVerticalMask) != 0) {
            p.y += centre.y;
            if ((mFlags & kAlignTop) != 0)
                p.y += extent.y;
            else if ((mFlags & kAlignBottom) != 0)
                p.y -= extent.y;
        }
        if ((mFlags & kConfine) != 0) {
            p.x += centre.x;
            p.z += centre.z;
            if ((mFlags & kAlignLeft) != 0)
                p.x -= extent.x;
            else if ((mFlags & kAlignRight) != 0)
                p.x += extent.x;
        }
    }
    const Transform& world = node->GetWorldTransform();
    const Vector3 anchor = world.mTrans + world.mRot * p;
    const Vector3 screen = camera->WorldToScreen(anchor);
    float sx = screen.x;
    // The projection below has y = 0 at the bottom, so the screen's y is turned over.
    float sy = 1.0f - screen.y;

    if ((mFlags & kConfine) != 0) {
        // Layout units are taken as thousandths of the screen here: a left-aligned text 400 wide
        // has w = 0.4, so sx is kept between 0.025 and 0.575, and its right edge within 0.975.
        const float w = GetWidth() * 0.001f;
        const float h = GetHeight() * 0.001f * 0.5f;
        // Text too wide for the margins makes high smaller than low, which std::clamp does not
        // allow. Here high wins: left-aligned with w = 1, sx becomes -0.025 and the right edge
        // stays at 0.975.
        const auto clamp = [](float v, float low, float high) { return std::min(std::max(v, low), high); };
        if ((mFlags & kAlignLeft) != 0)
            sx = clamp(sx, 0.025f, 0.975f - w);
        else if ((mFlags & kAlignCentered) != 0)
            sx = clamp(sx, 0.025f + w * 0.5f, 0.975f - w * 0.5f);
        else
            sx = clamp(sx, 0.025f + w, 0.975f);
        sy = clamp(sy, 0.025f + h, 0.975f - h);
    }

    RD::Rect rect;
    RD::GetRenderRect(rect);
    const float rectWidth = float(rect.right - rect.left);
    const float rectHeight = float(rect.bottom - rect.top);
    const float refWidth = mReferenceScreenSize.x;
    const float refHeight = mReferenceScreenSize.y;
    // A minimised window can have no height, and the divisions below need all three sizes above
    // zero; written this way the tests also stop values that are not numbers.
    if (!(rectHeight > 0.0f) || !(refHeight > 0.0f) || !(refWidth > 0.0f))
        return;
    // The box keeps the reference height and takes the window's shape, so glyphs are not
    // stretched: 800 x 600 in a 1920 x 1080 window gives a width of about 1067.
    const float orthoWidth = refWidth * ((rectWidth / rectHeight) / (refWidth / refHeight));
    const float zNear = mbWorldSpaceZ ? camera->GetNearClip() : 0.01f;
    const float zFar = mbWorldSpaceZ ? camera->GetFarClip() : 100.0f;
    Matrix4 projection = MatrixOrthoOffCenterLH(0.0f, orthoWidth, 0.0f, refHeight, zNear, zFar);
    float depth = 0.0f;
    if (mbWorldSpaceZ) {
        // With these two entries z passes through the projection unchanged, so depths can be given
        // directly on the scale that the scene camera's own projection yields for the anchor.
        projection(2, 2) = 1.0f;
        projection(3, 2) = 0.0f;
        const Matrix4 viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
        depth = MatrixTransformCoord(anchor, viewProjection).z;
    }
    RD::SetViewAndProjection(Matrix4(), projection);
    RD::SetWorldMatrix(MatrixTranslation(0.0f, 0.0f, depth));

    const float z0 = mbWorldSpaceZ ? depth - 1.0f : 0.0f;
    // In world space z the scale leaves depth alone, so enlarging a text does not move it nearer
    // or farther.
    const Vector3 scale(mNonProportionalScale.x * mScale, mNonProportionalScale.y * mScale,
                        mbWorldSpaceZ ? 1.0f : mNonProportionalScale.z * mScale);
    const Ptr<Agent> agentRef(agent);
    const ShaderParams params;

    if ((mFlags & kBackground) != 0) {
        RD::SetWorldTransform(Vector3(sx * orthoWidth, sy * refHeight, z0), Quaternion(), scale);
        program->SetConstants(agentRef, params, 0, 0);
        RD::SetVertexShaderConstant(9, mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b, mBackgroundColor.a);
        RD::ClearAllTextures();
        RD::SetBlendMode(RD::kBlendAlpha);
        RD::SetIndices(&mBackgroundIndices);
        RD::SetStreamSource(0, &mBackgroundPositions);
        RD::SetStreamSource(1, &mBackgroundTexCoords);
        // A white texture leaves the background with the colour set in constant 9.
        RD::SetTexture(0, RD::GetWhiteTexture());
        // 12 vertices and 14 triangles, which must match what the layout writes to the background
        // buffers.
        RD::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleList, 0, 12, 0, 14);
    }

    // The reveal: how far the progress has run through this page, sped up by the playback speed.
    int32_t a = 0, b = 0;
    GetPageRange(a, b);
    const int32_t n = b - a;
    int32_t count = 0;
    // The test also guards the division, as an empty page would make fb - fa zero. For bytes 40 to
    // 60 of 100, progress 0.42 and speed 5: r = 0.02 / 0.2 = 0.1, and reveal = 0.1 * 5 * 20 = 10
    // quads.
    if (n > 0) {
        const float length = float(mText.Length());
        const float fa = float(a) / length, fb = float(b) / length;
        const float r = (GetPlaybackProgress() - fa) / (fb - fa);
        const float reveal = r * mPlaybackSpeed * float(n);
        if (reveal > 0.0f)
            count = reveal >= float(n) ? n : std::min(n, int32_t(reveal));
    }
    // Quads past the last laid out are only the zero-filled tail of the indices.
    count = std::min(count, mGlyphQuadCount);

    // Returns only after the background is drawn, so the frame stands before its first glyph
    // appears.
    if (count <= 0)
        return;
    RD::SetBlendMode(RD::kBlendAlpha);
    RD::SetIndices(&mGlyphIndices);
    RD::SetStreamSource(0, &mGlyphPositions);
    RD::SetStreamSource(1, &mGlyphTexCoords);

    // Each page's run draws the quads of it that the reveal has reached (the first count in text
    // order), from that page; a page whose image is still being read draws nothing yet.
    struct PageDraw {
        ZarnTexture* mpPage;
        int32_t mFirst;
        int32_t mCount;
    };
    std::vector<PageDraw> draws;
    int32_t drawn = 0;
    for (const GlyphPageRun& run : mGlyphPageRuns) {
        if (run.mPage < 0 || run.mPage >= font->mTexturePages.GetSize() ||
            font->mTexturePages[run.mPage].IsImagePending())
            continue;
        const int32_t* order = mGlyphQuadOrder.data() + run.mFirst;
        // Text orders rise within a run, so the search counts the quads below the limit: orders 0,
        // 2, 5, 6 with count 5 give 2. The visible quads are thus the run's first ones and draw in
        // a single call.
        const int32_t visible = int32_t(std::lower_bound(order, order + run.mCount, count) - order);
        if (visible <= 0)
            continue;
        // Points into the font's page array, which must not change until the draws below are done.
        draws.push_back(PageDraw{&font->mTexturePages[run.mPage], run.mFirst, visible});
        drawn += visible;
    }
    if (draws.empty())
        return;

    // With a shadow the first pass draws it and the second lays the text over it, both from the
    // same list of draws.
    const int passes = (mFlags & kShadow) != 0 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        float x = sx, y = sy;
        Color colour = mColor;
        if (pass == 0 && passes == 2) {
            // The text's alpha is multiplied in, so the shadow fades together with the text.
            colour = Color(mShadowColor.r, mShadowColor.g, mShadowColor.b, mColor.a * mShadowColor.a);
            // Divided here and multiplied by the same size below, so the shadow lies mShadowHeight
            // reference units to the right and down, whatever the window's size or the text's
            // scale.
            x += mShadowHeight / orthoWidth;
            y -= mShadowHeight / refHeight;
        }
        RD::SetVertexShaderConstant(9, colour.r, colour.g, colour.b, colour.a);
        RD::SetWorldTransform(Vector3(x * orthoWidth, y * refHeight, z0), Quaternion(), scale);
        program->SetConstants(agentRef, params, 0, 0);
        for (const PageDraw& draw : draws) {
            RD::SetTexture(0, draw.mpPage);
            // Each quad takes six indices and two triangles, so a run starting at quad 3 begins at
            // index 18. The whole vertex count is passed because a page's quads may lie anywhere
            // in the buffer.
            RD::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleList, 0, unsigned(mGlyphVertexCount),
                                     unsigned(6 * draw.mFirst), unsigned(2 * draw.mCount));
        }
    }
    // Counts each quad once, even when the shadow pass drew it as well.
    mLastDrawnQuads = drawn;
}
