#pragma once
// The agent module that draws a line or block of text with a bitmap font over its scene. The
// text hangs at its agent's node (plus an offset), projected through the scene's camera, and is
// laid out in a reference screen of 800 x 450 units by default that scales with the window. It
// aligns, wraps at a width limit, splits into pages of a number of lines, reveals the current
// page as a playback controller runs, and draws an optional drop shadow and a framed background
// with cut corners. Everything it shows comes from keys of the agent's property set.
//
// Distances of measuring and layout are in the font's texel units, before scaling. A text is
// UTF-8: a character's glyph is the one under its code, taken at its first byte (the bytes after
// it take no room); a code the font has no glyph for is drawn with glyph 0. A text is drawn in
// its composed form (a letter and its marks as the one letter that holds them); in a font that
// keeps its glyphs' ink each glyph is drawn whole where its font file put it, and a mark with no
// letter to hold it sits on the glyph before it. A soft hyphen is a place a line may break, shown
// as a hyphen only there; the characters that only steer others take no room.
//
// Main thread only.

#include "animation/TextAlignmentType.h"
#include "foundation/Color.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/text/Font.h"
#include "render/text/Utf8Text.h"
#include "resources/HandleBase.h"
#include "scene/RenderObjectInterface.h"

#include <cstddef>
#include <cstdint>

#include <functional>
#include <vector>

class PlaybackController;
class PropertySet;

class RenderObject_Text : public RenderObjectInterface {
public:
    // mFlags bits.
    enum : uint32_t {
        kAlignLeft = 0x1,
        kAlignCentered = 0x2,
        kAlignRight = 0x4,
        kAlignHorizontalMask = 0x7,
        kAlignTop = 0x8,
        kAlignMiddle = 0x10,
        kAlignBottom = 0x20,
        kAlignVerticalMask = 0x38,
        kShadow = 0x40,
        kBackground = 0x80,
        kWidthLimit = 0x100,
        kConfine = 0x200,
    };
    // The bit a page turn sets on the top controller.
    static constexpr int32_t kPageTurnFlag = 0x400000;
    // Seconds before its controller ends at which a text is fully shown.
    static constexpr float kRevealLead = 0.75f;

    explicit RenderObject_Text(Scene* scene);
    ~RenderObject_Text() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // ---- Module ----
    // Attaches a text object to the agent's node unless it owns one already.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_text.prop" with its 28 keys at their defaults.
    static bool WriteModuleDefaults();
    static void FillModuleDefaults(PropertySet& set);
    // The subtitle code's controller hand-over: the agent's text object, when it has one, plays on
    // the controller.
    static void SetAgentTextController(Agent& agent, PlaybackController* controller);
    // The agent's text object, or null (never made here).
    static RenderObject_Text* Find(Agent* agent);

    // Whether characters without a glyph width still take part in layout and line counting
    // (process-wide; off at start-up).
    static void SetRenderEmptyChars(bool on);
    static bool GetRenderEmptyChars();

    // ---- RenderObjectInterface ----
    void Prepare() override;
    void Render(int32_t pass) override;
    void Draw(int32_t pass) override;
    // Hooks the 28 key callbacks on the agent's runtime set and takes their current values.
    void SetAgent(Agent* agent) override;

    // ---- Pages and progress ----
    void SetPlaybackController(PlaybackController* controller);
    PlaybackController* GetPlaybackController() const { return mpPlaybackController.Get(); }
    void SetCurPage(int32_t page);
    int32_t GetCurPage() const { return mCurPage; }
    int32_t GetNumPages();
    // How much of the text is shown, 0..1.
    float GetPlaybackProgress() const;
    // The page the progress falls in.
    int32_t GetCurrentPage();
    // Moves the top controller's time to the end of the current page; false without a controller.
    bool AdvancePage();
    void BuildPages();

    // ---- Measuring ----
    float GetWordWidth(int32_t p) const;
    float GetLineWidth(int32_t p) const;
    float GetLineStartX(int32_t p) const;
    float GetWidth() const { return GetLineWidth(0); }
    // (lines - 2) x the font height, over the whole text.
    float GetHeight() const;
    float GetFirstLineY() const;
    float MeasureWidth(const String& text);
    float MeasureHeight(const String& text);
    int32_t CountLines() const;
    float GetLineHeight();

    // ---- Layout ----
    void Layout();

    // ---- Key callbacks ----
    void SetColor(const Color& colour);
    void SetFont(const Handle<Font>& font);
    void SetScale(float scale) { mScale = scale; }
    void SetNonProportionalScale(const Vector3& scale) { mNonProportionalScale = scale; }
    void SetKerning(float kerning);
    void SetLeading(float leading);
    void SetText(const String& text);
    void SetAlignmentHorizontal(const TextAlignmentType& alignment);
    void SetAlignmentVertical(const TextAlignmentType& alignment);
    void SetBackground(bool on);
    void SetBackgroundColor(const Color& colour);
    void SetShadowColor(const Color& colour);
    void SetShadowHeight(float height);
    void SetWidth(float width);
    void SetMinWidth(float width);
    void SetMinHeight(float height);
    void SetExtrudeX(float extrude);
    void SetExtrudeY(float extrude);
    void SetOffset(const Vector3& offset) { mOffset = offset; }
    void SetConfine(bool on);
    void SetReferenceScreenSize(const Vector2& size) { mReferenceScreenSize = size; }
    void SetMaxLinesToDisplay(int32_t lines);
    void SetPlaybackSpeed(float speed) { mPlaybackSpeed = speed; }
    void SetPercentToDisplay(float percent) { mPercentToDisplay = percent; }
    void SetTextRenderLayer(int32_t layer) { SetRenderLayer(layer); }
    // A handle of the dialog file type (DialogModule::kResourceHandleTypeName), held untyped: only
    // the dialogs read the file.
    void SetDialogFile(const HandleBase& file);
    void SetDialogTextName(const String& name);
    void SetWorldSpaceZ(bool on) { mbWorldSpaceZ = on; }

    // The glyphs of a character, with the size of its page (0 x 0 without a font or page).
    struct GlyphMetrics {
        const Font::GlyphInfo* mpGlyph = nullptr;
        float mWidth = 0.0f;      // gw
        float mHeight = 0.0f;     // gh
        float mPageWidth = 0.0f;  // of the glyph's page
        float mPageHeight = 0.0f;
        // In a font that keeps its glyphs' whole ink: the ink, its left and bottom from the pen
        // and the line's bottom, and its size. Null in others, where the glyph's rectangle is drawn.
        const Font::GlyphInfo* mpInk = nullptr;
        float mInkX = 0.0f, mInkY = 0.0f, mInkWidth = 0.0f, mInkHeight = 0.0f;
        // A glyph of its own that takes no room (a combining mark): drawn on the glyph before it.
        bool mbNoWidth = false;
    };
    // No glyph and no room for utf8::kInside, the soft hyphen and the characters that only steer
    // others (utf8::IsFormatCharacter).
    GlyphMetrics GetGlyphMetrics(const Font* font, int32_t code) const;

    Handle<Font> mhFont;
    ZarnVertexBuffer mGlyphPositions;
    ZarnVertexBuffer mGlyphTexCoords;
    int32_t mGlyphVertexCount = 0;
    ZarnIndexBuffer mGlyphIndices;
    ZarnVertexBuffer mBackgroundPositions;
    ZarnVertexBuffer mBackgroundTexCoords;
    ZarnIndexBuffer mBackgroundIndices;
    HandleBase mhDialogFile;
    String mDialogTextName;
    bool mbLayoutDirty = true;
    uint32_t mFlags = 0;
    String mText;
    float mScale = 1.0f;
    Vector3 mNonProportionalScale{1.0f, 1.0f, 1.0f};
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mShadowHeight = 2.0f;
    float mWidthLimit = 0.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    float mPercentToDisplay = 1.0f;
    Vector3 mOffset{0.0f, 0.0f, 0.0f};
    Color mBackgroundColor{0.5f, 0.0f, 0.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mMaxLinesToDisplay = 2;
    int32_t mCurPage = 0;
    DCArray<int32_t> mPageStarts;
    Vector2 mReferenceScreenSize{800.0f, 450.0f};
    Ptr<PlaybackController> mpPlaybackController;
    float mPlaybackSpeed = 0.0f;
    bool mbWorldSpaceZ = false;

    // What the last layout made: glyph quads, their index count, and the bounds the background
    // framed (the origin always inside).
    int32_t mGlyphQuadCount = 0;
    // The quads of each page lie together in the indices (in text order within a page), so that
    // each page's glyphs draw in one call from their own texture: a run per page, and for each
    // place in the indices the text order of its quad (what the reveal counts).
    struct GlyphPageRun {
        int32_t mPage = 0;
        int32_t mFirst = 0;  // the run's first place in the indices, in quads
        int32_t mCount = 0;
    };
    std::vector<GlyphPageRun> mGlyphPageRuns;
    std::vector<int32_t> mGlyphQuadOrder;
    float mBoundsMinX = 0.0f, mBoundsMaxX = 0.0f, mBoundsMinY = 0.0f, mBoundsMaxY = 0.0f;
    // Quads drawn by the last Draw's text pass (tests and the console).
    int32_t mLastDrawnQuads = 0;
    // A text that cannot be drawn for want of a font says so once, until its font changes.
    bool mbNoFontReported = false;

private:
    // While a measuring pass runs over the whole text, GetWordWidth answers from a table made once
    // for the pass: each wrap test asks for the width up to the end of the next word, and a long
    // run of blanks would otherwise be walked again from every one of its positions.
    struct WordWidths;
    class WordWidthPass;
    mutable const WordWidths* mpWordWidths = nullptr;

    // Writes the indices (indexCount of them, none when 0) page by page from the page of each
    // quad in text order, and the runs that draw them.
    void GroupQuadsByPage(const std::vector<int32_t>& quadPages, int32_t pageCount, int32_t indexCount);

    // The text as it is drawn: marks composed with their letters where Unicode has the letter
    // that holds them (the rest are drawn on the glyph before them).
    static String ComposedText(const String& text);
    // The room the character whose first byte is c, at i, adds to a line.
    float AddedWidth(const Font* font, uint8_t c, int32_t i) const;
    bool WrapsAt(const Font* font, int32_t i, float sum) const;
    // Whether the character at i is a soft hyphen: a place a line may break, where it then shows
    // a hyphen.
    bool IsSoftHyphenAt(int32_t i) const { return CharAt(i) >= 0x80 && CodeAt(i) == utf8::kSoftHyphen; }
    // The room the hyphen a line that breaks at a soft hyphen ends with takes.
    float HyphenWidth(const Font* font) const;
    void BuildBackground();
    // Start and end characters of the current page (clamped into the text).
    void GetPageRange(int32_t& start, int32_t& end) const;
    uint8_t CharAt(int32_t i) const { return uint8_t(mText.c_str()[i]); }
    // The code the byte at i stands for (Utf8Text.h); c is that byte.
    int32_t CodeAt(int32_t i) const { return CodeOf(CharAt(i), i); }
    int32_t CodeOf(uint8_t c, int32_t i) const { return c < 0x80 ? c : CodeBeyondAscii(i); }
    int32_t CodeBeyondAscii(int32_t i) const;
    Font* ResolveFont() const;
    void ReportNoFont();
};

// Made only by the text module's set-up, which attaches it to its agent's node.
template <>
struct MetaType<RenderObject_Text> {
    static const char* TypeInfoName() { return "class RenderObject_Text"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
