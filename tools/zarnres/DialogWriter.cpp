// A dialog graph from the plain text an author writes (DialogText.h says what it holds), with the
// records of its lines and choices in the graph's own language database, in the text's language
// and in that of each translation:
//
//   zarnres <folder> dialog keeper.dlog keeper.txt [keeper_fr.txt ...]
//
// Each part is a chain that begins at a start node of the part's name: a line is an exchange, a
// set or clear a logic node, a goto a jump to the part's start node, and a condition the node's
// visibility rule on the game logic. A part with choices ends in a choices node and a wait for the
// pick; each choice's chain is a jump to its part, or the end of the dialog. Ids come from the
// graph's name and the statements' places, so the same text always makes the same bytes.

#include "DemoDlgParts.h"
#include "DialogText.h"
#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "chore/LogicGroup.h"
#include "services/EngineServices.h"
#include "chore/Rule.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "foundation/Crc.h"
#include "resources/ObjCacheMgr.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using dialogtext::Statement;

// Databases from a name stay clear of the low numbers a game may give its own by hand.
constexpr uint32_t kFirstNamedDatabase = 64;
constexpr uint32_t kLastDatabase = 511;

class GraphBuilder {
public:
    GraphBuilder(Dlg& dlg, const std::string& name, uint32_t database) : mDlg(dlg), mName(name), mDatabase(database)
    {
        mDlg.mLangDB.miUniqueID = int32_t(database);
        mDlg.mLangDB.mProjectID = 0;
    }
    ~GraphBuilder()
    {
        for (DlgNode* node : mNodes)
            delete node;
    }

    DlgObjID NextID() { return DlgObjID(Symbol(String((mName + " " + std::to_string(++mLastID)).c_str()))); }

    template <class Node>
    Node* New()
    {
        auto* node = new Node();
        node->mDlgObjID = NextID();
        mNodes.push_back(node);
        return node;
    }

    // A record of the graph's database with the text in the dialog's language (and the speaker,
    // for a line).
    uint32_t Record(const std::string& speaker, const std::string& text)
    {
        const uint32_t id = MakeLanguageResID(0, mDatabase, ++mLastRecord);
        LanguageRes& record = mDlg.mLangDB.mLanguageResources[ULong32(id)];
        record.SetID(id);
        Localize(record, speaker, text, mLanguage);
        mDlg.mLangDB.miNextUniqueID = int32_t(mLastRecord) + 1;
        mRecords.push_back(id);
        return id;
    }

    // The translation's words in the records the dialog's lines and choices made, which come in
    // the order of the text: a part's lines, then its choices.
    void Translate(const dialogtext::Dialog& translation)
    {
        size_t next = 0;
        for (const dialogtext::Part& part : translation.parts) {
            for (const Statement& statement : part.statements) {
                if (statement.kind != Statement::Kind::Line && statement.kind != Statement::Kind::Choice)
                    continue;
                if (next >= mRecords.size())
                    return;
                LanguageRes* record = mDlg.mLangDB.GetRecord(mRecords[next++]);
                if (record != nullptr)
                    Localize(*record, statement.speaker, statement.text, translation.language);
            }
        }
    }

    void SetLanguage(const std::string& language) { mLanguage = language; }

    DlgNode* Jump(const std::string& part)
    {
        auto* jump = New<DlgNodeJump>();
        jump->mJumpTargetClass = DlgNodeJump::eToName;
        jump->mJumpToName = Symbol(part.c_str());
        return jump;
    }

    DlgNode* NodeOf(const Statement& statement)
    {
        switch (statement.kind) {
        case Statement::Kind::Line: {
            auto* exchange = New<DlgNodeExchange>();
            exchange->AddLine()->mLangResProxy.SetID(Record(statement.speaker, statement.text));
            return exchange;
        }
        case Statement::Kind::Set:
        case Statement::Kind::Clear: {
            auto* logic = New<DlgNodeLogic>();
            AddItem(logic->mRule.mActions, statement.key, statement.kind == Statement::Kind::Set);
            return logic;
        }
        case Statement::Kind::Goto:
        case Statement::Kind::Choice:
            break;
        }
        return Jump(statement.target);
    }

    // The owner counts only while the statement's game-logic key has the value it asks for.
    static bool AddCondition(DlgVisibilityConditionsOwner& owner, const Statement& statement)
    {
        if (statement.conditionKey.empty())
            return true;
        Rule* rule = owner.mVisCond.GetRule();
        if (rule == nullptr)
            return false;
        AddItem(rule->mConditions, statement.conditionKey, statement.conditionValue);
        return true;
    }

    // The part's chain in the folder: its start node, its statements, then its choices or its end.
    bool AddPart(DlgFolder& folder, const dialogtext::Part& part)
    {
        DlgChild* head = folder.CreateChild(NextID(), false);
        if (head == nullptr)
            return false;
        auto* start = New<DlgNodeStart>();
        start->SetName(Symbol(part.name.c_str()));
        demodlg::Hang(*head, *start);
        DlgNode* last = start;
        bool jumped = false;
        std::vector<const Statement*> choices;
        for (const Statement& statement : part.statements) {
            if (statement.kind == Statement::Kind::Choice) {
                choices.push_back(&statement);
                continue;
            }
            DlgNode* node = NodeOf(statement);
            if (!AddCondition(*node, statement))
                return false;
            demodlg::Link(*last, *node);
            last = node;
            jumped = statement.kind == Statement::Kind::Goto && statement.conditionKey.empty();
        }
        if (jumped)
            return true;
        if (choices.empty()) {
            demodlg::Link(*last, *New<DlgNodeExit>());
            return true;
        }
        // The run waits at the choices until one is picked; its chain goes on from there.
        auto* offer = New<DlgNodeChoices>();
        auto* wait = New<DlgNodeWait>();
        if (!demodlg::WaitForPick(*wait, NextID()))
            return false;
        demodlg::Link(*last, *offer);
        demodlg::Link(*offer, *wait);
        demodlg::Link(*wait, *New<DlgNodeExit>());
        for (const Statement* choice : choices) {
            DlgNode* first = choice->target.empty() ? static_cast<DlgNode*>(New<DlgNodeExit>()) : Jump(choice->target);
            const DlgObjID id = NextID();
            if (!demodlg::AddChoice(*offer, id, NextID(), Record(std::string(), choice->text), *first))
                return false;
            DlgChild* made = offer->mChoices.GetChild(offer->mChoices.GetNumChildren() - 1);
            if (made == nullptr || !AddCondition(*made, *choice))
                return false;
        }
        return true;
    }

    // Hands every node to the graph, which owns them from then on; those it could not take stay
    // the builder's to delete.
    bool Append()
    {
        size_t appended = 0;
        while (appended < mNodes.size() && mDlg.AppendNode(mNodes[appended]))
            ++appended;
        mNodes.erase(mNodes.begin(), mNodes.begin() + std::ptrdiff_t(appended));
        return mNodes.empty();
    }

private:
    static void Localize(LanguageRes& record, const std::string& speaker, const std::string& text,
                         const std::string& language)
    {
        if (!speaker.empty())
            record.SetPrefix(String(speaker.c_str()), demodlg::LanguageInfo(language.c_str()));
        record.SetText(String(text.c_str()), demodlg::LanguageInfo(language.c_str()));
    }

    static void AddItem(LogicGroup& group, const std::string& key, bool value)
    {
        LogicGroup::LogicItem& item = group.mItems[String(LogicGroup::kGameLogicName)];
        item.mName = LogicGroup::kGameLogicName;
        item.SetKeyValue(Symbol(key.c_str()), value);
    }

    Dlg& mDlg;
    std::string mName;
    uint32_t mDatabase;
    uint32_t mLastID = 0;
    uint32_t mLastRecord = 0;
    std::string mLanguage = "english";
    std::vector<uint32_t> mRecords;  // in the order they were made
    std::vector<DlgNode*> mNodes;
};

bool WriteDialog(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("dialog", args[0], "dlog"))
        return false;
    dialogtext::Dialog text;
    if (!dialogtext::Read(args[1], text))
        return false;
    std::vector<dialogtext::Dialog> translations(args.size() - 2);
    std::vector<const dialogtext::Dialog*> read;
    for (size_t i = 2; i < args.size(); ++i) {
        dialogtext::Dialog& translation = translations[i - 2];
        if (!dialogtext::Read(args[i], translation) ||
            !dialogtext::CheckTranslation(args[i], translation, text, read))
            return false;
        read.push_back(&translation);
    }
    std::unique_ptr<ObjCacheMgr> cache;
    if (ObjCacheMgr::Get() == nullptr)
        cache = std::make_unique<ObjCacheMgr>();
    // The rules of conditions and key settings are made as the engine's start-up wires them.
    EngineServices::Install();

    const uint32_t named = CRC32CaseInsensitive(0, args[0].c_str(), args[0].size());
    const uint32_t database = text.database != 0 ? uint32_t(text.database)
                                                 : kFirstNamedDatabase + named % (kLastDatabase - kFirstNamedDatabase + 1);
    Dlg dlg;
    dlg.mName = String(args[0].c_str());
    bool made = false;
    {
        GraphBuilder graph(dlg, args[0], database);
        graph.SetLanguage(text.language);
        dlg.mDlgObjID = graph.NextID();
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), graph.NextID());
        made = folder != nullptr;
        for (const dialogtext::Part& part : text.parts)
            made = made && graph.AddPart(*folder, part);
        made = made && graph.Append();
        if (made)
            dlg.IndexFolderChildren(folder);
        for (const dialogtext::Dialog& translation : translations)
            graph.Translate(translation);
    }
    const bool written = made && context.Write(args[0].c_str(), dlg);
    if (!made)
        std::fprintf(stderr, "zarnres dialog: the graph of %s could not be made\n", args[1].c_str());
    return written;
}

// The entry of the folder named like name, letter case aside (the engine finds names so); empty
// when there is none.
std::filesystem::path FindEntry(const std::filesystem::path& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::error_code error;
    const std::string lowered = lower(name);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (lower(entry.path().filename().string()) == lowered)
            return entry.path();
    return fs::path();
}

// Whether a player with the language open hears the file: its own folder (Localized/<language>/)
// or the data folder holds it. Another language's folder does not count: a game that shows this
// language closes the others (see the guide), and then that recording is not heard.
bool HasVoiceFile(const std::string& folder, const std::string& language, const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path localized = FindEntry(folder, "Localized");
    const fs::path own = localized.empty() ? fs::path() : FindEntry(localized, language);
    for (const fs::path& where : {fs::path(folder), own}) {
        if (where.empty())
            continue;
        const fs::path found = FindEntry(where, file);
        if (!found.empty() && fs::is_regular_file(found, error))
            return true;
    }
    return false;
}

// The voice file each line of a dialog is heard from, counted as the dialog writer numbers the
// records: its database times 4096 plus its place among the lines and choices; a line whose file
// the data folder or the text's own language folder does not hold yet says so. Choices take a
// number and are never voiced. With translations, each language's listing follows the dialog's,
// under its name. Writes nothing.
bool ListVoices(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("voices", args[0], "dlog"))
        return false;
    std::vector<dialogtext::Dialog> texts(args.size() - 1);
    std::vector<const dialogtext::Dialog*> read;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!dialogtext::Read(args[i], texts[i - 1]) ||
            (i > 1 && !dialogtext::CheckTranslation(args[i], texts[i - 1], texts[0], read)))
            return false;
        if (i > 1)
            read.push_back(&texts[i - 1]);
    }
    const uint32_t named = CRC32CaseInsensitive(0, args[0].c_str(), args[0].size());
    const uint32_t database = texts[0].database != 0
                                  ? uint32_t(texts[0].database)
                                  : kFirstNamedDatabase + named % (kLastDatabase - kFirstNamedDatabase + 1);
    for (const dialogtext::Dialog& text : texts) {
        if (texts.size() > 1)
            std::printf("%s%s:\n", &text == &texts[0] ? "" : "\n", text.language.c_str());
        uint32_t place = 0;
        for (const dialogtext::Part& part : text.parts) {
            for (const dialogtext::Statement& statement : part.statements) {
                if (statement.kind == dialogtext::Statement::Kind::Line) {
                    const std::string file = std::to_string(MakeLanguageResID(0, database, ++place)) + ".wav";
                    std::printf("%s  [%s] %s: %s%s\n", file.c_str(), part.name.c_str(), statement.speaker.c_str(),
                                statement.text.c_str(),
                                HasVoiceFile(context.GetHostFolder(), text.language, file) ? ""
                                                                                           : "  (no voice file yet)");
                } else if (statement.kind == dialogtext::Statement::Kind::Choice)
                    std::printf("%u  [%s] a choice, never voiced: %s\n",
                                unsigned(MakeLanguageResID(0, database, ++place)), part.name.c_str(),
                                statement.text.c_str());
            }
        }
    }
    return true;
}

ResourceWriter sVoices("voices", "<name.dlog> <dialog.txt> [<translation.txt>...]",
                       "lists the voice file of each line of the dialog the dialog writer makes under that name "
                       "(<record>.wav; \"no voice file yet\" when neither the folder nor the text's language folder "
                       "in it, Localized/<language>/, holds it), and the record of each choice, which is never "
                       "voiced; each translation's after it, under its language; writes nothing",
                       &ListVoices);

ResourceWriter sDialog("dialog", "<name.dlog> <dialog.txt> [<translation.txt>...]",
                       "a dialog graph and its lines from a text of parts, lines, choices, gotos and game-logic keys, "
                       "in its language and in each translation's",
                       &WriteDialog);

} // namespace
