/*
 * Keeps the list of seam records and answers questions about it by walking it. Each SeamRecord
 * links itself in when constructed; the start-up check, the empty-call report and the search for
 * test doubles then read the list through the records' function pointers. In a ZARN_SEAM_EMPTYING
 * build it also refuses the engine's fill of one chosen seam and logs which test reads which seam.
 * The list itself has no lock, while the survey and the set of reported seams each have a mutex.
 */
#include "foundation/SeamCatalog.h"

#include "foundation/ConsoleReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Constant-initialised, so records of any file may link in before the dynamic initialisers run.
constinit const SeamRecord* gHead = nullptr;

// Null when no record owns that address; a record may have no storage function and is then passed
// over.
const SeamRecord* FindByStorage(const void* storage)
{
    for (const SeamRecord* record = gHead; record != nullptr; record = record->mpNext) {
        if (record->mpStorage != nullptr && record->mpStorage() == storage)
            return record;
    }
    return nullptr;
}

// A statement in a test's own file fills a double; every other is the engine's wiring.
bool IsEngineWiring(const char* file)
{
    // The first test catches a relative path such as tests/a.cpp, the second a longer one such as
    // /src/tests/a.cpp. A null file does not count as wiring.
    return file != nullptr && std::strncmp(file, "tests/", 6) != 0 && std::strstr(file, "/tests/") == nullptr;
}

#ifdef ZARN_SEAM_EMPTYING

// ZARN_SEAM_SURVEY names a file that gets, for each test, the seams it reaches, one
// "<test>\t<seam>" a line, so that the emptying script runs only the tests that reach a seam. The
// test is the one a test program's listener names (SetSurveyTest), else ZARN_SEAM_SURVEY_TEST (an
// executable run's ctest), else "*".
struct SurveyState {
    // Guards the test name, the seen set and the writes to mpOut.
    std::mutex mMutex;
    std::string mTest;
    std::set<const void*> mSeen;  // this test's
    std::FILE* mpOut = nullptr;
};

// The environment is read once, on the first call; null, which turns the survey off, means no path
// was given or the file would not open.
SurveyState* GetSurvey()
{
    static SurveyState* const survey = [] {
        const char* path = std::getenv("ZARN_SEAM_SURVEY");
        if (path == nullptr || *path == '\0')
            return static_cast<SurveyState*>(nullptr);
        auto* state = new SurveyState;  // lives to the end of the process: seams are read at exit too
        // Appending lets several test processes add to one file in turn.
        state->mpOut = std::fopen(path, "a");
        const char* test = std::getenv("ZARN_SEAM_SURVEY_TEST");
        state->mTest = test != nullptr && *test != '\0' ? test : "*";
        return state->mpOut != nullptr ? state : nullptr;
    }();
    return survey;
}

void Survey(const void* storage)
{
    SurveyState* survey = GetSurvey();
    if (survey == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(survey->mMutex);
    // Only a test's first read of a seam goes further, so repeated calls cost neither a list walk
    // nor another line.
    if (!survey->mSeen.insert(storage).second)
        return;
    if (const SeamRecord* record = FindByStorage(storage)) {
        std::fprintf(survey->mpOut, "%s\t%s\n", survey->mTest.c_str(), record->mName);
        // Flushed at once, so the line survives if the test later aborts.
        std::fflush(survey->mpOut);
    }
}
#endif

}  // namespace

SeamRecord::SeamRecord(Kind kind, const char* name, const char* storage, const char* table, const char* file,
                       const char* testOrReason, size_t size, bool (*isFilled)(), void (*empty)(),
                       const void* (*storageAddress)(), const char* (*filledIn)())
    : mKind(kind),
      mName(name),
      mStorage(storage),
      mTable(table),
      mFile(file),
      mTest(kind == Kind::Filled ? testOrReason : nullptr),
      mReason(kind == Kind::Filled ? nullptr : testOrReason),
      mSize(size),
      mpIsFilled(isFilled),
      mpEmpty(empty),
      mpStorage(storageAddress),
      mpFilledIn(filledIn),
      mpNext(gHead)
{
    // mpNext took the old head in the initialiser list, so the newest record comes first in every
    // walk.
    gHead = this;
}

const SeamRecord* SeamRecord::GetHead() { return gHead; }

const SeamRecord* SeamRecord::Find(const char* name)
{
    for (const SeamRecord* record = gHead; record != nullptr; record = record->mpNext) {
        if (std::strcmp(record->mName, name) == 0)
            return record;
    }
    return nullptr;
}

namespace SeamCatalog {

// Seam's assignment operators ask this before they take a filled entry; on false the target keeps
// what it held. A test's double is accepted even for the chosen seam.
bool AcceptsFill([[maybe_unused]] const void* storage, [[maybe_unused]] const char* file)
{
#ifdef ZARN_SEAM_EMPTYING
    if (!IsEngineWiring(file))
        return true;
    // Looked up once, at the first engine fill that asks, and kept: the chosen seam's record must
    // be linked by then. An unknown name is reported and every fill is then accepted.
    static const SeamRecord* const chosen = [] {
        const char* name = std::getenv("ZARN_EMPTY_SEAM");
        if (name == nullptr || *name == '\0')
            return static_cast<const SeamRecord*>(nullptr);
        const SeamRecord* record = SeamRecord::Find(name);
        if (record == nullptr || record->mpStorage == nullptr)
            std::fprintf(stderr, "ZARN_EMPTY_SEAM: no seam is named %s\n", name);
        return record;
    }();
    return chosen == nullptr || chosen->mpStorage == nullptr || chosen->mpStorage() != storage;
#else
    return true;
#endif
}

void NoteUse([[maybe_unused]] const void* storage)
{
#ifdef ZARN_SEAM_EMPTYING
    Survey(storage);
#endif
}

void SetSurveyTest([[maybe_unused]] const char* test)
{
#ifdef ZARN_SEAM_EMPTYING
    if (SurveyState* survey = GetSurvey()) {
        const std::lock_guard<std::mutex> lock(survey->mMutex);
        survey->mTest = test;
        // Forgetting the seen seams lets the next test log those an earlier one already reached.
        survey->mSeen.clear();
    }
#endif
}

void ReportEmptyCall(const void* storage)
{
    static std::mutex mutex;
    static std::set<const void*> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    // One report per address for the whole process, even if the seam is filled and emptied again
    // in between.
    if (!reported.insert(storage).second)
        return;
    const SeamRecord* record = FindByStorage(storage);
    ConsoleReport(nullptr, "Seam %s was called before the engine's start-up filled it; it does nothing",
                  record != nullptr ? record->mName : "(not in the seam catalog)");
}

void EmptyAll()
{
    for (const SeamRecord* record = gHead; record != nullptr; record = record->mpNext) {
        // Records of other kinds carry a reason instead of a test and keep their contents.
        if (record->mKind == SeamRecord::Kind::Filled)
            record->mpEmpty();
    }
}

std::vector<const char*> GetEmptySeams()
{
    std::vector<const char*> empty;
    for (const SeamRecord* record = gHead; record != nullptr; record = record->mpNext) {
        if (record->mKind == SeamRecord::Kind::Filled && !record->mpIsFilled())
            empty.push_back(record->mName);
    }
    return empty;
}

std::vector<const char*> GetSeamsHoldingATestsDouble()
{
    std::vector<const char*> held;
    for (const SeamRecord* record = gHead; record != nullptr; record = record->mpNext) {
        // Null covers both a record without this function and a seam with no known filler; neither
        // counts as a double.
        const char* file = record->mpFilledIn != nullptr ? record->mpFilledIn() : nullptr;
        if (file != nullptr && !IsEngineWiring(file))
            held.push_back(record->mName);
    }
    return held;
}

bool CheckStartUp()
{
    const std::vector<const char*> empty = GetEmptySeams();
    for (const char* name : empty)
        ConsoleReport(nullptr, "Start-up left the seam %s empty: the engine cannot run without it", name);
#ifdef ZARN_SEAM_EMPTYING
    // Here a seam may be empty on purpose, so start-up goes on after the report and the tests can
    // show who misses it.
    return true;
#else
    return empty.empty();
#endif
}

}  // namespace SeamCatalog
