// A text agent that names a text of an older dialog file shows that text's line in the game's
// language, as the running engine lays it out.
#include "GlRoomFixture.h"

#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LanguageResource.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "render/text/FontBuilder.h"
#include "render/text/RenderObject_Text.h"

namespace {

class DialogTextWiring : public GlRoomFixture {};

TEST_F(DialogTextWiring, ATextShowsTheLineItsDialogFileNames)
{
    StartEngine();
    if (IsSkipped() || HasFatalFailure())
        return;
    // A font whose glyphs differ in width, so that the width of a laid-out line tells its text.
    auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    std::vector<FontGlyphImage> glyphs;
    for (int32_t code = 32; code < 128; ++code) {
        FontGlyphImage glyph;
        glyph.mCode = code;
        glyph.mWidth = 1 + uint32_t(code % 7);
        glyph.mHeight = 4;
        glyph.mCoverage.assign(size_t(glyph.mWidth) * 4, 255);
        glyphs.push_back(glyph);
    }
    std::string error;
    ASSERT_TRUE(BuildFont(*font, "sign.font", 256, 5.0f, 128, glyphs, false, error)) << error;
    ObjCacheMgr::Get()->AddCachedObject<Font>(String("sign.font"), font);

    // The game's language database, in the game data, holds the line.
    LanguageDatabase database;
    LanguageResource& line = database.mLanguageResources[40];
    line.SetId(40);
    // Its markup is for the actors and is never shown.
    line.SetText(String("[painted] The harbour is {squint}closed"));
    String path = GameEngine::Get()->GetGameDataPath();
    path.Append("harbour.langdb");
    MetaStream out;
    ASSERT_TRUE(out.Open(path, MetaStream::eMode_Write));
    ASSERT_NE(Meta::PerformOperation(&database, GetMetaClassDescription<LanguageDatabase>(), nullptr,
                                     eMetaOp_Serialize, &out),
              eMetaOp_Fail);
    ASSERT_TRUE(out.Close());
    Run("LanguageSetDatabase('harbour.langdb')");
    ASSERT_EQ(Run("return LanguageGetCurLanguage()"), "harbour");

    // The dialog file's text "Sign" is record 40.
    auto* dialogs = static_cast<DialogResource*>(GetMetaClassDescription<DialogResource>()->New());
    Ptr<DialogText> sign = dialogs->AddNewText();
    sign->mName = "Sign";
    sign->mLangResProxy.SetLangID(40);
    ObjCacheMgr::Get()->AddCachedObject<DialogResource>(String("harbour.dlog"), dialogs);

    const Handle<PropertySet> textClass = ClassOf("text.prop", {AgentModules::eText});
    Ptr<Agent> board = Place(room, "Board", textClass, Vector3(0, 0, 5));
    Ptr<Agent> plain = Place(room, "Plain", textClass, Vector3(0, 1, 5));
    ASSERT_TRUE(board && plain);
    for (Agent* agent : {board.Get(), plain.Get()})
        agent->GetRuntimeProps()->SetKeyValue(Symbol("Text Font"), Handle<Font>(String("sign.font")));
    board->GetRuntimeProps()->SetKeyValue(Symbol("Text Dialog File"), Handle<DialogResource>(String("harbour.dlog")));
    board->GetRuntimeProps()->SetKeyValue(Symbol("Text Dialog Text Resource"), String("Sign"));
    plain->GetRuntimeProps()->SetKeyValue(Symbol("Text String"), String("The harbour is closed"));
    PropertySet::ProcessAllModified();
    Frames(2);

    const std::string widths = Run("return TextGetWidth('Board'), TextGetWidth('Plain')");
    EXPECT_EQ(widths.substr(0, widths.find(',')), widths.substr(widths.find(',') + 1));
    EXPECT_NE(Run("return TextGetWidth('Plain')"), "0");
}

}  // namespace
