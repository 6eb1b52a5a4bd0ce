// The text render object's life, its keys and module, and the page and progress bookkeeping.
#include "render/text/RenderObject_Text.h"
#include "render/text/TextWordWidths.h"

#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/DialogModule.h"
#include "scene/Node.h"

#include "os/NormalForm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Property keys drive everything here: SetAgent hooks a setter to each key and then fires them,
// and a setter whose value shapes the layout marks mbLayoutDirty instead of laying out at once.
// Positions in the text are byte offsets into the composed UTF-8 string. BuildPages turns it into
// mPageStarts, which holds each page's first byte and, last, the text's length. Progress is a
// fraction of that length, so GetCurrentPage finds a page by comparing it with the starts, and
// AdvancePage goes the other way, from a page's end to a controller time.
bool sRenderEmptyChars = false;

// Every key the object follows, with the member function that takes its value.
template <class T>
using Setter = void (RenderObject_Text::*)(const T&);
// Plain numbers and flags are taken by value, larger types by reference; Hook and HookValue differ
// only in which of the two setter shapes they accept.
template <class T>
using ValueSetter = void (RenderObject_Text::*)(T);

template <class T>
void Hook(PropertySet& props, RenderObject_Text* object, const char* key, Setter<T> setter)
{
    props.AddKeyCallback(Symbol(key), new Method1<RenderObject_Text, T>(object, setter));
}

template <class T>
void HookValue(PropertySet& props, RenderObject_Text* object, const char* key, ValueSetter<T> setter)
{
    props.AddKeyCallback(Symbol(key), new Method1<RenderObject_Text, T>(object, setter));
}

// The dialog file key holds a handle of a type of a room above this one, known here by the name
// its registration gives it; a value of any other described type is not passed on.
class DialogFileCallback final : public FunctionBase {
public:
    explicit DialogFileCallback(RenderObject_Text* object) : mpObject(object) { mKind = 8; }

    void* GetObject() const override { return mpObject.Get(); }
    void SetObject(void* object) override { mpObject = static_cast<RenderObject_Text*>(object); }
    void* GetTarget() const override { return mpObject.Get(); }
    MetaClassDescription* GetArgumentClassDescription() const override
    {
        // Looked up by name at each call and not kept, so the callback can be made before the type
        // is registered.
        return MetaClassDescription::FindByHash(Symbol(DialogModule::kResourceHandleTypeName));
    }

    bool Call(void* arg, MetaClassDescription* argDesc) override
    {
        if (mpObject.Get() == nullptr || arg == nullptr)
            return false;
        // A null description skips the type test. While the handle type is not registered the
        // lookup gives null, and a value with any description is refused.
        if (argDesc != nullptr && argDesc != GetArgumentClassDescription())
            return false;
        // The cast from void* makes no adjustment, so the handle's HandleBase part must lie at its
        // very start.
        mpObject.Get()->SetDialogFile(*static_cast<const HandleBase*>(arg));
        return true;
    }

    // Two callbacks are the same when both are of this class and serve the same text object; the
    // key plays no part, as the callback does not know it.
    bool IsSameBinding(const FunctionBase& other) const override
    {
        const auto* same = dynamic_cast<const DialogFileCallback*>(&other);
        return same != nullptr && same->mpObject.Get() == mpObject.Get();
    }

private:
    Ptr<RenderObject_Text> mpObject;  // held as the other key callbacks hold it
};

// The description's construct and copy entries do nothing: a text object needs its scene, which a
// bare block of memory cannot supply. Storage passed to them stays as it was.
void NoConstruct(void*) {}
void NoCopyConstruct(void*, const void*) {}

void DeleteTextObject(void* object)
{
    delete static_cast<RenderObject_Text*>(object);
}

// Runs the destructor in place and leaves the memory to its owner, where DeleteTextObject also
// gives the block back to the heap through the class's operator delete.
void DestroyTextObject(void* object)
{
    static_cast<RenderObject_Text*>(object)->~RenderObject_Text();
}

} // namespace


RenderObject_Text::RenderObject_Text(Scene* scene) : RenderObjectInterface(scene, nullptr) {}

RenderObject_Text::~RenderObject_Text()
{
    // The agent's property set can outlive this object, so its callbacks are taken out first; a
    // later key change would otherwise call into a dead object.
    if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    mpPlaybackController = nullptr;
}

// Being noexcept, this may return null, and the new expression then skips the constructor and
// yields null. The null test in AttachModule depends on that.
void* RenderObject_Text::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void RenderObject_Text::operator delete(void* block)
{
    GetHeap().Free(block);
}

void RenderObject_Text::SetRenderEmptyChars(bool on)
{
    sRenderEmptyChars = on;
}

bool RenderObject_Text::GetRenderEmptyChars()
{
    return sRenderEmptyChars;
}

// ---- Module ----

RenderObject_Text* RenderObject_Text::Find(Agent* agent)
{
    if (agent == nullptr || !agent->mpNode)
        return nullptr;
    return agent->mpNode->GetObject<RenderObject_Text>(Symbol(), false);
}

void RenderObject_Text::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // Only an agent whose keys descend from the module's set gets a text, and Find makes a second
    // call for the same agent do nothing.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true) || Find(&agent) != nullptr)
        return;
    auto* text = new RenderObject_Text(agent.mpScene.Get());
    if (text == nullptr) {
        ConsoleLine(0, nullptr) << "RenderObject_Text::AttachModule: no room for the text of \"" << agent.mName << "\"";
        return;
    }
    agent.mpNode->AddObject<RenderObject_Text>(text, Symbol());
    // Comes last because it fires the key callbacks at once, on an object that by then hangs at
    // its node.
    text->SetAgent(&agent);
}

// These are the key values, not the members' first values, and several differ: the shadow height
// is 1 here and 2 in the class, the extrusion 2 and 20, the lines per page 0 and 2. Once SetAgent
// has fired the callbacks, the key values hold.
void RenderObject_Text::FillModuleDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol("Text Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Text Font"), Handle<Font>());
    set.SetKeyValue(Symbol("Text Scale"), 1.0f);
    set.SetKeyValue(Symbol("Non-Proportional Text Scale"), Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(Symbol("Text Kerning"), 1.0f);
    set.SetKeyValue(Symbol("Text Leading"), 1.0f);
    set.SetKeyValue(Symbol("Text String"), String());
    set.SetKeyValue(Symbol("Text Background"), false);
    set.SetKeyValue(Symbol("Text Confine"), false);
    set.SetKeyValue(Symbol("Text Alignment Horizontal"), TextAlignmentType{kAlignCentered});
    // No vertical bit is set, so Draw leaves the anchor's height at the offset and does not move
    // it to the selection box.
    set.SetKeyValue(Symbol("Text Alignment Vertical"), TextAlignmentType{0});
    set.SetKeyValue(Symbol("Text Shadow Color"), Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Above the 0.1 threshold in SetShadowHeight, so a text has its shadow unless the key is
    // lowered.
    set.SetKeyValue(Symbol("Text Shadow Height"), 1.0f);
    set.SetKeyValue(Symbol("Text Background Color"), Color(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f));
    set.SetKeyValue(Symbol("Text Width"), 0.0f);
    set.SetKeyValue(Symbol("Text Min Width"), 0.0f);
    set.SetKeyValue(Symbol("Text Min Height"), 0.0f);
    set.SetKeyValue(Symbol("Text Extrude X"), 2.0f);
    set.SetKeyValue(Symbol("Text Extrude Y"), 2.0f);
    set.SetKeyValue(Symbol("Text Offset"), Vector3(0.0f, 0.0f, 0.0f));
    // Draw multiplies the reveal by this: at 5 a page is fully out after a fifth of its share of
    // the progress, and at 0 no glyph would show.
    set.SetKeyValue(Symbol("Text Playback Speed"), 5.0f);
    set.SetKeyValue(Symbol("Text Percent To Display"), 1.0f);
    // Zero means no paging: the line count in BuildPages is compared as k + 1 == 0, which never
    // holds, so the whole text is one page.
    set.SetKeyValue(Symbol("Text Max Lines To Display"), int32_t(0));
    set.SetKeyValue(Symbol("Text Render Layer"), int32_t(0));
    AgentModules::WriteEmptyHandleDescribedAbove(set, Symbol("Text Dialog File"), DialogModule::kResourceHandleTypeName);
    set.SetKeyValue(Symbol("Text Dialog Text Resource"), String());
    set.SetKeyValue(Symbol("Text Reference Screen Size"), Vector2(800.0f, 600.0f));
    set.SetKeyValue(Symbol("Text World Space Z"), false);
}

bool RenderObject_Text::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_text.prop", &FillModuleDefaults);
}

void RenderObject_Text::SetAgentTextController(Agent& agent, PlaybackController* controller)
{
    if (RenderObject_Text* text = Find(&agent))
        text->SetPlaybackController(controller);
}

void RenderObject_Text::SetAgent(Agent* agent)
{
    // The old set can be reached only through the old agent, so its callbacks go before mpAgent
    // changes. This also keeps a second call with the same agent from hooking each key twice.
    if (PropertySet* old = mpAgent != nullptr ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    // The agent is recorded even when it has no runtime set; the members then keep the values they
    // had.
    if (props == nullptr)
        return;
    using T = RenderObject_Text;
    PropertySet& p = *props;
    Hook<Color>(p, this, "Text Color", &T::SetColor);
    Hook<Handle<Font>>(p, this, "Text Font", &T::SetFont);
    // Scale, offset, confinement, reference size, playback speed and percent do not dirty the
    // layout, because Draw reads them afresh each time.
    HookValue<float>(p, this, "Text Scale", &T::SetScale);
    Hook<Vector3>(p, this, "Non-Proportional Text Scale", &T::SetNonProportionalScale);
    HookValue<float>(p, this, "Text Kerning", &T::SetKerning);
    HookValue<float>(p, this, "Text Leading", &T::SetLeading);
    Hook<String>(p, this, "Text String", &T::SetText);
    Hook<TextAlignmentType>(p, this, "Text Alignment Horizontal", &T::SetAlignmentHorizontal);
    Hook<TextAlignmentType>(p, this, "Text Alignment Vertical", &T::SetAlignmentVertical);
    HookValue<bool>(p, this, "Text Background", &T::SetBackground);
    Hook<Color>(p, this, "Text Background Color", &T::SetBackgroundColor);
    Hook<Color>(p, this, "Text Shadow Color", &T::SetShadowColor);
    HookValue<float>(p, this, "Text Shadow Height", &T::SetShadowHeight);
    HookValue<float>(p, this, "Text Width", &T::SetWidth);
    HookValue<float>(p, this, "Text Min Width", &T::SetMinWidth);
    HookValue<float>(p, this, "Text Min Height", &T::SetMinHeight);
    HookValue<float>(p, this, "Text Extrude X", &T::SetExtrudeX);
    HookValue<float>(p, this, "Text Extrude Y", &T::SetExtrudeY);
    Hook<Vector3>(p, this, "Text Offset", &T::SetOffset);
    HookValue<bool>(p, this, "Text Confine", &T::SetConfine);
    Hook<Vector2>(p, this, "Text Reference Screen Size", &T::SetReferenceScreenSize);
    HookValue<int32_t>(p, this, "Text Max Lines To Display", &T::SetMaxLinesToDisplay);
    HookValue<float>(p, this, "Text Playback Speed", &T::SetPlaybackSpeed);
    HookValue<float>(p, this, "Text Percent To Display", &T::SetPercentToDisplay);
    HookValue<int32_t>(p, this, "Text Render Layer", &T::SetTextRenderLayer);
    p.AddKeyCallback(Symbol("Text Dialog File"), new DialogFileCallback(this));
    Hook<String>(p, this, "Text Dialog Text Resource", &T::SetDialogTextName);
    HookValue<bool>(p, this, "Text World Space Z", &T::SetWorldSpaceZ);
    // Must follow all the hooks: it runs each of this object's callbacks once, which is how the
    // members take the set's current values.
    p.CallCallbacksOfOwner(this);
}

// ---- Key callbacks ----

void RenderObject_Text::SetColor(const Color& colour)
{
    mColor = colour;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetFont(const Handle<Font>& font)
{
    mhFont = font;
    mbLayoutDirty = true;
    // Lets ReportNoFont speak again, so a new font that cannot be loaded is named too.
    mbNoFontReported = false;
}

void RenderObject_Text::SetKerning(float kerning)
{
    mKerning = kerning;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetLeading(float leading)
{
    mLeading = leading;
    mbLayoutDirty = true;
}

// Compares the composed bytes with the original and returns the given string when nothing changed.
// An e followed by a combining acute accent is three bytes and becomes the two bytes of the single
// letter, so offsets must be taken from the result and not from the key's text.
String RenderObject_Text::ComposedText(const String& text)
{
    const std::string composed = os::ComposeUtf8(std::string_view(text.c_str(), text.Length()));
    return composed.size() == text.Length() && std::memcmp(composed.data(), text.c_str(), composed.size()) == 0
               ? text
               : String(composed.data(), uint32_t(composed.size()));
}

void RenderObject_Text::SetText(const String& text)
{
    mText = ComposedText(text);
    // The old page number may not exist in the new text, so reading starts again at the first
    // page.
    mCurPage = 0;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetAlignmentHorizontal(const TextAlignmentType& alignment)
{
    // Only the three horizontal bits are replaced. Flags of 0x4A (centred, top, shadow) with left
    // alignment give 0x48 | 0x1 = 0x49. The value goes in whole, so it must be one of these bits
    // or 0.
    mFlags = (mFlags & ~uint32_t(kAlignHorizontalMask)) | uint32_t(alignment.mAlignmentType);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetAlignmentVertical(const TextAlignmentType& alignment)
{
    // The value already carries its bit in place (0x8, 0x10 or 0x20) and is not shifted.
    mFlags = (mFlags & ~uint32_t(kAlignVerticalMask)) | uint32_t(alignment.mAlignmentType);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackground(bool on)
{
    mFlags = on ? mFlags | kBackground : mFlags & ~uint32_t(kBackground);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackgroundColor(const Color& colour)
{
    mBackgroundColor = colour;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetShadowColor(const Color& colour)
{
    mShadowColor = colour;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetShadowHeight(float height)
{
    mShadowHeight = height;
    // Heights under 0.1 turn the shadow off. The layout stays valid, since Draw makes the shadow
    // by drawing the same quads again, shifted.
    mFlags = height >= 0.1f ? mFlags | kShadow : mFlags & ~uint32_t(kShadow);
}

void RenderObject_Text::SetWidth(float width)
{
    // The key counts in hundreds of layout units: 3.5 becomes a limit of 350. A result of 10 or
    // less means no limit, which is how the default of 0 leaves lines unwrapped by width.
    mWidthLimit = width * 100.0f;
    mFlags = mWidthLimit > 10.0f ? mFlags | kWidthLimit : mFlags & ~uint32_t(kWidthLimit);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinWidth(float width)
{
    mMinWidth = width * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinHeight(float height)
{
    mMinHeight = height * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetExtrudeX(float extrude)
{
    // Negative values count as 0, and the layout is dirtied only when the clamped value really
    // changes: going from 0 to -3 costs nothing.
    extrude = std::max(extrude, 0.0f);
    if (extrude != mExtrudeX) {
        mExtrudeX = extrude;
        mbLayoutDirty = true;
    }
}

void RenderObject_Text::SetExtrudeY(float extrude)
{
    extrude = std::max(extrude, 0.0f);
    if (extrude != mExtrudeY) {
        mExtrudeY = extrude;
        mbLayoutDirty = true;
    }
}

void RenderObject_Text::SetConfine(bool on)
{
    mFlags = on ? mFlags | kConfine : mFlags & ~uint32_t(kConfine);
}

void RenderObject_Text::SetMaxLinesToDisplay(int32_t lines)
{
    // Changes where pages end but leaves mCurPage alone; GetPageRange clamps a page number that is
    // now too high.
    mMaxLinesToDisplay = lines;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogFile(const HandleBase& file)
{
    mhDialogFile = file;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogTextName(const String& name)
{
    mDialogTextName = name;
    mbLayoutDirty = true;
}

// ---- Pages and progress ----

void RenderObject_Text::SetPlaybackController(PlaybackController* controller)
{
    mpPlaybackController = controller;
}

void RenderObject_Text::SetCurPage(int32_t page)
{
    // The equality test comes first so that asking for the page already shown builds nothing.
    // Other requests may rebuild the pages through GetNumPages, and a page outside the text is
    // ignored.
    if (page != mCurPage && page >= 0 && page <= GetNumPages() - 1) {
        mCurPage = page;
        mbLayoutDirty = true;
    }
}

int32_t RenderObject_Text::GetNumPages()
{
    // BuildPages does not clear mbLayoutDirty, so while the flag is set each call counts the pages
    // anew from the current text and font.
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty)
        BuildPages();
    // There is one more entry than there are pages, because the last one closes the final page.
    return mPageStarts.GetSize() - 1;
}

// Walks the text byte by byte, adding up the line's width, and ends a line at a wrap or a line
// break; after every mMaxLinesToDisplay lines a new page starts. With two lines per page and
// nothing wrapping, "a\nb\nc" gives the starts 0, 4, 5: two pages. An empty text gives 0, 0, a
// single empty page.
void RenderObject_Text::BuildPages()
{
    mPageStarts.ClearElements();
    mPageStarts.AppendElement(0);
    // Must stay in scope for the whole walk, as the word widths the wrap tests ask for come from
    // its table while it lives. The text must not change meanwhile.
    const WordWidthPass pass(*this);
    const Font* font = ResolveFont();
    const int32_t length = int32_t(mText.Length());
    int32_t k = 0;
    float sum = 0.0f;
    // k is the number of lines already finished on the current page, and next is the first byte of
    // the line to come. The width starts again from 0 whether or not a page ended.
    const auto lineEnds = [&](int32_t next) {
        if (k + 1 == mMaxLinesToDisplay) {
            mPageStarts.AppendElement(next);
            k = 0;
        } else {
            ++k;
        }
        sum = 0.0f;
    };
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = CharAt(i);
        if (WrapsAt(font, i, sum)) {
            // Blanks after the wrap are swallowed so that the next line does not begin with them:
            // a wrap at byte 5 with blanks at 6 and 7 starts the next line at 8. The bound keeps
            // the look ahead inside the text.
            while (i < length - 1 && CharAt(i + 1) == ' ')
                ++i;
            lineEnds(i + 1);
            // The character that wrapped belongs to the finished line, so its width must not be
            // added to the new one.
            continue;
        }
        sum += AddedWidth(font, c, i);
        if (c == '\n' || c == '\r')
            lineEnds(i + 1);
    }
    mPageStarts.AppendElement(length);
}

float RenderObject_Text::GetPlaybackProgress() const
{
    // A percent below 1 overrides the controller, so a key of 0.4 holds the text at 0.4 whatever
    // the time.
    if (mPercentToDisplay < 1.0f)
        return mPercentToDisplay;
    const PlaybackController* controller = mpPlaybackController.Get();
    // With a controller of 4.75 seconds the text runs over the first 4: at 2 seconds the progress
    // is 0.5, and from 4 on it is 1. A controller no longer than the lead shows everything at
    // once, which also keeps the divisor above zero.
    if (controller != nullptr && controller->mLength > kRevealLead)
        return std::clamp(controller->mTime / (controller->mLength - kRevealLead), 0.0f, 1.0f);
    return 1.0f;
}

int32_t RenderObject_Text::GetCurrentPage()
{
    // Unlike GetNumPages this does not rebuild for a dirty layout; Prepare and Draw test the flag
    // before they ask.
    if (mPageStarts.GetSize() == 0)
        BuildPages();
    const int32_t count = mPageStarts.GetSize();
    if (count < 2)
        return 0;
    // An empty text has nothing left to reveal: it counts as fully shown.
    if (mText.Length() == 0)
        return count - 2;
    const float length = float(mText.Length());
    const float progress = GetPlaybackProgress();
    // Finds the last page that starts at or before the progress. With starts 0, 4, 10 and progress
    // 0.5, the loop stops at the third entry (1.0) and gives page 1. At progress 1 it runs off the
    // end, and the clamp brings it back to the last page.
    int32_t i = 0;
    while (i < count && !(progress < float(mPageStarts[i]) / length))
        ++i;
    return std::clamp(i - 1, 0, count - 2);
}

void RenderObject_Text::GetPageRange(int32_t& start, int32_t& end) const
{
    const int32_t count = mPageStarts.GetSize();
    const int32_t length = int32_t(mText.Length());
    // Before any pages are built the whole text counts as one.
    if (count < 2) {
        start = 0;
        end = length;
        return;
    }
    // The starts may still belong to an earlier text, so each value is clamped to keep start <=
    // end <= length. Starts of 0, 4, 10 with a new text of 3 bytes give 0 to 3 for the first page.
    const int32_t page = std::clamp(mCurPage, 0, count - 2);
    start = std::clamp(mPageStarts[page], 0, length);
    end = std::clamp(mPageStarts[page + 1], start, length);
}

bool RenderObject_Text::AdvancePage()
{
    PlaybackController* controller = mpPlaybackController.Get();
    if (controller == nullptr)
        return false;
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty)
        BuildPages();
    int32_t start = 0, end = 0;
    GetPageRange(start, end);
    // An empty text has no position to divide by, so a turn goes to the controller's end.
    const float fraction = mText.Length() != 0 ? float(end) / float(mText.Length()) : 1.0f;
    // The shift that takes this controller to the page's end: 10 seconds long, at 3, with the page
    // ending at byte 40 of 100, gives 10 * 0.4 - 3 = 1. At 4 seconds the progress is 4 / 9.25 =
    // 0.43, past 0.4, because the reveal runs ahead by its lead, so the next page becomes current.
    const float delta = controller->mLength * fraction - controller->mTime;
    // The top controller may stand at another time than this one, so it is moved by the difference
    // and not set to this controller's time. Without one, the controller itself moves.
    Ptr<PlaybackController> top = controller->GetTopController();
    if (!top)
        top = controller;
    top->SetTime(std::min(top->mTime + delta, top->mLength));
    top->mFlags.mFlags |= kPageTurnFlag;
    return true;
}

// ---- Description ----

const MetaClassOperations* MetaType<RenderObject_Text>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{nullptr, &DeleteTextObject, &NoConstruct, &NoCopyConstruct,
                                                     &DestroyTextObject, nullptr};
    return &sOperations;
}

void MetaType<RenderObject_Text>::InitMetaDescription(MetaClassDescription& d)
{
    using R = RenderObject_Text;
    // Static because the description is handed the addresses of these entries. The size must match
    // the add calls below, the base class and seven members; another member needs a larger array.
    static MetaMemberDescription m[8];
    int i = 0;
    const auto add = [&](const char* name, size_t offset, MetaClassDescriptionGetter getter, uint32_t flags = 0) {
        Meta::InitMember(m[i], name, offset, flags, getter);
        d.AddMember(&m[i++]);
    };
    // No object is ever built in this storage; it only gives an aligned address from which the
    // cast to the base class yields that base's offset.
    alignas(R) static unsigned char sStorage[sizeof(R)];
    const auto* base = static_cast<const RenderObjectInterface*>(reinterpret_cast<const R*>(sStorage));
    add("Baseclass_RenderObjectInterface", size_t(reinterpret_cast<const unsigned char*>(base) - sStorage),
        &GetMetaClassDescription<RenderObjectInterface>, MemberFlag_BaseClass);
    add("mhFont", Meta::OffsetInStorage(&R::mhFont), &GetMetaClassDescription<Handle<Font>>);
    add("mText", Meta::OffsetInStorage(&R::mText), &GetMetaClassDescription<String>);
    add("mScale", Meta::OffsetInStorage(&R::mScale), &GetMetaClassDescription<float>);
    add("mColor", Meta::OffsetInStorage(&R::mColor), &GetMetaClassDescription<Color>);
    add("mOffset", Meta::OffsetInStorage(&R::mOffset), &GetMetaClassDescription<Vector3>);
    add("mMaxLinesToDisplay", Meta::OffsetInStorage(&R::mMaxLinesToDisplay), &GetMetaClassDescription<int>);
    add("mCurPage", Meta::OffsetInStorage(&R::mCurPage), &GetMetaClassDescription<int>);
}
