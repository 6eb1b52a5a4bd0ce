// What the first run leaves must not reach the next when the engine restarts through the shipped
// wiring: its scripted dialogs and dialog graphs still running, the idles its agents played and
// the global archives of its pack are let go at shutdown.
#include "SteppedFrames.h"

#include "../../tools/zarnres/DemoDlgParts.h"
#include "dialog/DialogResourceFixtures.h"

#include "animation/AnimOrChore.h"
#include "chore/ActingPaletteClass.h"
#include "chore/PaletteClassStatus.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/scripted/DialogManager.h"
#include "meta/FileMemory.h"
#include "meta/KZArchive.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class RestartWiringTest : public SteppedEngineFixture {
protected:
    static void Frames(int count) { SteppedFrames::Run(count, 100); }
    // An archive made by the engine's own writer, holding one text file.
    void WriteArchive(const std::string& relative, const char* name, const std::string& text)
    {
        const std::string host = game / relative;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        KZArchive archive;
        archive.SetArchivePath(String(host.c_str()));
        FileMemory file;
        file.SetName(String(name));
        file.Write(text.data(), int(text.size()));
        archive.QueueOpenFile(&file, false);
        ASSERT_TRUE(archive.BuildArchive(nullptr));
    }
    // "Harbour.dlg" (its dialog waits for the player's choice) and "wait.dlog" (a graph that
    // waits for ever), stored in the game data by their own writers.
    static void WriteDialogs()
    {
        ASSERT_TRUE(dlgresfix::SaveHarbour(GamePath("Harbour.dlg")));

        Dlg dlg;
        dlg.mDlgObjID = DlgObjID(Symbol("wait graph"));
        dlg.mName = String("wait.dlog");
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol("wait folder")));
        ASSERT_NE(folder, nullptr);
        DlgChild* head = folder->CreateChild(DlgObjID(Symbol("wait chain")), false);
        ASSERT_NE(head, nullptr);
        auto* start = new DlgNodeStart();
        auto* wait = new DlgNodeWait();
        ASSERT_TRUE(demodlg::WaitForPick(*wait, DlgObjID(Symbol("wait forever"))));
        auto* exit = new DlgNodeExit();
        start->mDlgObjID = DlgObjID(Symbol("wait start"));
        wait->mDlgObjID = DlgObjID(Symbol("wait wait"));
        exit->mDlgObjID = DlgObjID(Symbol("wait exit"));
        demodlg::Hang(*head, *start);
        demodlg::Link(*start, *wait);
        demodlg::Link(*wait, *exit);
        DlgNode* nodes[] = {start, wait, exit};
        ASSERT_TRUE(demodlg::AppendAll(dlg, nodes));
        dlg.IndexFolderChildren(folder);
        WriteGameFile("wait.dlog", dlg);
    }
};

TEST_F(RestartWiringTest, TheNextRunStartsWithoutTheFirstRunsDialogsIdlesAndGlobalArchives)
{
    WriteArchive("Pack/global/global.kzarch", "first_only.txt", "from the first pack");
    WriteArchive("Pack/default/menu.kzarch", "menu.txt", "menu");
    Start();
    WriteDialogs();
    Run("harbour = DialogRun('Harbour.dlg', 'Harbour')\n"
        "waiting = DlgRun('wait.dlog')");
    // The keeper idles (on an animation the game lacks: the status stands all the same).
    AnimOrChore idle;
    idle.SetFromName(String("keeper_idle.anm"));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle(String("Keeper"), idle, -1));
    Frames(3);
    ASSERT_EQ(Run("return DialogIsRunning(harbour), DlgIsRunning(waiting)"), "true,true");
    ASSERT_EQ(ReadThroughChain("first_only.txt"), "from the first pack");
    const std::string waiting = Run("waiting");

    // A restart, the game's pack updated meanwhile.
    GameEngine::Shutdown();
    std::filesystem::remove(game / "Pack/global/global.kzarch");
    Start();
    Frames(3);
    EXPECT_EQ(Run("return DialogIsRunning()"), "false") << "a scripted dialog of the first run";
    EXPECT_EQ(Run("return DlgIsRunning(" + waiting + ")"), "false") << "a dialog graph of the first run";
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus(String("Keeper"), status)) << "an idle of the first run";
    EXPECT_EQ(ReadThroughChain("menu.txt"), "menu");
    EXPECT_EQ(ReadThroughChain("first_only.txt"), "<missing>") << "a file of the first run's global archive";
}

}  // namespace
