#pragma once
// The catalog of seams: every entry one room leaves for another to fill (a slot of a seam table,
// a static hook behind an Install or Set function) is declared once, in the .cpp that defines it,
// with one static record that links itself into the catalog at start-up. The engine's wiring test
// enumerates the catalog after the install path has run and fails on a seam left empty, and a
// scan of the sources fails on a hook that no record declares. Declaring:
//
//     ZARN_SEAM_TABLE(FrameSeams, FrameSeams::Get());   // once per table
//     ZARN_SEAM_SLOT(FrameSeams, UpdateAudio, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
//     ZARN_SEAM_HOOK("ChoreInst::InstallNavCamReset", sNavCamReset, nullptr, "ChoreSeamsTest.AnEndingChore...");
//
// A table's slots are Seam entries (foundation/Seam.h) or function pointers, all empty until the
// engine's install path fills them; a hook's setter fills it through SeamCatalog::FillHook. The
// test named is one of test_app's tests, another test program's ("dialog:Suite.Test"), or a
// ctest of tests/app (a zarn_runs_<part> run of the executable, app_x11), that runs the shipped
// wiring and fails when the statement that fills this seam is dropped; nullptr where no test does
// yet (the start-up check still catches it empty, and the run table marks it). A
// seam whose empty default is what the game wants says why instead (ZARN_SEAM_SLOT_UNFILLED,
// ZARN_SEAM_HOOK_UNFILLED), and something the scan takes for a hook but that no room fills for
// another says why it is none (ZARN_NOT_A_SEAM, in the file pair that defines it; the scan reads
// the mark from the text, so a header, the platform layer and the tools write it in a comment).
// Declarations go in .cpp files only (their records have internal linkage).
//
// tests/seams/empty_each_seam.sh drops the engine's filling statement of each seam in turn (a
// build made with ZARN_SEAM_EMPTYING refuses the fills that ZARN_EMPTY_SEAM names, when they come
// from engine code rather than a test) and records which tests fail in
// tests/seams/SeamCatalogRun.txt.

#include <cstddef>
#include "foundation/FillSite.h"
#include <type_traits>

#include "foundation/Seam.h"

#include <vector>

struct SeamRecord {
    enum class Kind { Table, Filled, Unfilled, NotASeam };

    SeamRecord(Kind kind, const char* name, const char* storage, const char* table, const char* file,
               const char* testOrReason, size_t size, bool (*isFilled)(), void (*empty)(),
               const void* (*storageAddress)(), const char* (*filledIn)());
    SeamRecord(const SeamRecord&) = delete;
    SeamRecord& operator=(const SeamRecord&) = delete;

    Kind mKind;
    const char* mName;     // "FrameSeams.UpdateAudio", "ChoreInst::InstallNavCamReset"
    const char* mStorage;  // what the record reaches: the slot, the hook's variable
    const char* mTable;    // the table's type for a table or a slot, else null
    const char* mFile;     // the source file that declares it
    const char* mTest;     // Filled: the test that fails when it is empty; null when none does yet
    const char* mReason;   // Unfilled, NotASeam: why
    size_t mSize;          // the slot's bytes; for a table, the table's
    // ZARN_NOT_A_SEAM(SeamRecord, "the seam catalog's own record")
    bool (*mpIsFilled)();  // null for a table and for what is no seam
    void (*mpEmpty)();     // puts the seam back to its empty default
    const void* (*mpStorage)();  // the slot's or the hook's address; null for a table
    const char* (*mpFilledIn)();  // the file that filled a Seam entry; null otherwise
    const SeamRecord* mpNext = nullptr;

    static const SeamRecord* GetHead();
    static const SeamRecord* Find(const char* name);
};

namespace SeamCatalog {

// Whether an entry holds something.
template <class Signature>
bool Holds(const Seam<Signature>& seam)
{
    return seam.IsFilled();
}
template <class T>
    requires std::is_pointer_v<T>
bool Holds(T pointer)
{
    return pointer != nullptr;
}

// The file of the statement that filled an entry; null when it is empty or no Seam entry.
template <class Signature>
const char* FilledIn(const Seam<Signature>& seam)
{
    return seam.GetFilledIn();
}
template <class T>
const char* FilledIn(const T&)
{
    return nullptr;
}

// A hook holds something other than its own default.
template <class T, class D>
bool HoldsOtherThan(const T& hook, const D& empty)
{
    if constexpr (std::is_pointer_v<T>)
        return hook != T(empty);
    else
        return Holds(hook);
}

// What a hook's setter does with the function it is handed: the hook takes it unless the seam
// catalog refuses the fill (AcceptsFill); taking a hook out is never refused.
template <class T>
void FillHook(T& hook, T function, FillSite where)
{
#ifdef ZARN_SEAM_EMPTYING
    // Reads of a function pointer go unseen: the survey counts every test that fills one as reaching it.
    if constexpr (std::is_pointer_v<T>)
        NoteUse(&hook);
#endif
    if (function == nullptr || AcceptsFill(&hook, where.file))
        hook = function;
}

// A ZARN_SEAM_EMPTYING build's survey: the test that runs from now on ("Suite.Test"), to which the
// seams read are credited (a test program's listener calls it; other builds ignore it).
void SetSurveyTest(const char* test);

// Empties every seam that the engine fills (the engine's install path starts from here). Those
// whose empty default is what the game wants keep what a test may have put there.
void EmptyAll();

// The seams left empty, by name.
std::vector<const char*> GetEmptySeams();
// The seams that hold a double a test put there (a test that needs one takes it out after).
std::vector<const char*> GetSeamsHoldingATestsDouble();
// The end of the engine's start-up: one console line for each seam left empty, and false when
// there is one (the engine then refuses to run). A ZARN_SEAM_EMPTYING build only reports them,
// so that the emptying script sees which behaviour tests notice a dropped fill.
bool CheckStartUp();

}  // namespace SeamCatalog

// Where the records of a table reach it; ZARN_SEAM_TABLE specialises it.
template <class Table>
struct SeamTableAccess;

#define ZARN_SEAM_CAT2(a, b) a##b
#define ZARN_SEAM_CAT(a, b) ZARN_SEAM_CAT2(a, b)
#define ZARN_SEAM_RECORD_NAME ZARN_SEAM_CAT(sSeamRecord, __COUNTER__)

// A table of seams: its type and the table the program uses. Emptying a slot puts back what a
// table made by value-initialisation holds there.
#define ZARN_SEAM_TABLE(Type, instance)                                                                       \
    template <>                                                                                               \
    struct SeamTableAccess<Type> {                                                                            \
        static Type& Get() { return instance; }                                                               \
    };                                                                                                        \
    namespace {                                                                                               \
    const SeamRecord ZARN_SEAM_RECORD_NAME(SeamRecord::Kind::Table, #Type, #instance, #Type, __FILE__, nullptr, \
                                           sizeof(Type), nullptr, nullptr, nullptr, nullptr);                 \
    }

#define ZARN_SEAM_SLOT_RECORD(kind, Type, Member, text)                                                         \
    namespace {                                                                                                 \
    const SeamRecord ZARN_SEAM_RECORD_NAME(                                                                     \
        kind, #Type "." #Member, #Member, #Type, __FILE__, text, sizeof(Type::Member),                          \
        [] { return SeamCatalog::Holds(SeamTableAccess<Type>::Get().Member); },                                 \
        [] { SeamTableAccess<Type>::Get().Member = Type{}.Member; },                                            \
        []() -> const void* { return &SeamTableAccess<Type>::Get().Member; },                                  \
        [] { return SeamCatalog::FilledIn(SeamTableAccess<Type>::Get().Member); });                            \
    }

#define ZARN_SEAM_HOOK_RECORD(kind, name, variable, emptyValue, text)                                 \
    namespace {                                                                                       \
    const SeamRecord ZARN_SEAM_RECORD_NAME(                                                           \
        kind, name, #variable, nullptr, __FILE__, text, sizeof(variable),                             \
        [] { return SeamCatalog::HoldsOtherThan(variable, emptyValue); },                             \
        [] { variable = emptyValue; }, []() -> const void* { return &variable; },                     \
        [] { return SeamCatalog::FilledIn(variable); });                                              \
    }

// A slot of a table that the install path fills; test fails when it is empty.
#define ZARN_SEAM_SLOT(Type, Member, test) ZARN_SEAM_SLOT_RECORD(SeamRecord::Kind::Filled, Type, Member, test)
// A slot whose empty default is what the game wants, and why.
#define ZARN_SEAM_SLOT_UNFILLED(Type, Member, reason) \
    ZARN_SEAM_SLOT_RECORD(SeamRecord::Kind::Unfilled, Type, Member, reason)
// A hook (a variable that an Install or Set function fills) and the value it holds when empty.
#define ZARN_SEAM_HOOK(name, variable, emptyValue, test) \
    ZARN_SEAM_HOOK_RECORD(SeamRecord::Kind::Filled, name, variable, emptyValue, test)
#define ZARN_SEAM_HOOK_UNFILLED(name, variable, emptyValue, reason) \
    ZARN_SEAM_HOOK_RECORD(SeamRecord::Kind::Unfilled, name, variable, emptyValue, reason)
// A name the source scan takes for a hook (a variable, a setter, a table) that is none.
#define ZARN_NOT_A_SEAM(identifier, reason)                                                                 \
    namespace {                                                                                             \
    const SeamRecord ZARN_SEAM_RECORD_NAME(SeamRecord::Kind::NotASeam, #identifier, #identifier, nullptr,    \
                                           __FILE__, reason, 0, nullptr, nullptr, nullptr, nullptr);        \
    }
