// Notes in the running engine: entries are signed with the preferences' note user name, and the
// categories go with the engine.
#include "EngineFixture.h"

#include "app/notes/Note.h"
#include "app/notes/NoteCategory.h"

TEST_F(EngineFixture, NoteEntriesAreSignedByThePreferencesAndCategoriesEndWithTheEngine)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    Note note;
    EXPECT_TRUE(note.AddEntry()->mAuthor.Empty()) << "no user name set";
    GameEngine::GetPrefs()->SetValue("Note User Name", std::string("Ann"));
    EXPECT_STREQ(note.AddEntry()->mAuthor.c_str(), "Ann");

    ASSERT_TRUE(AddNoteCategory(String("Bugs"), Color(1, 0, 0, 1)));
    GameEngine::Shutdown();
    EXPECT_EQ(FindNoteCategory(String("Bugs")), nullptr);
    EXPECT_EQ(GetNoteCategoryCount(), 0);
}
