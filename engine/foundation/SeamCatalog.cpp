#include "foundation/SeamCatalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Constant-initialised, so records of any file may link in before the dynamic initialisers run.
constinit const SeamRecord* gHead = nullptr;

}  // namespace

SeamRecord::SeamRecord(Kind kind, const char* name, const char* storage, const char* table, const char* file,
                       const char* testOrReason, size_t size, bool (*isFilled)(), void (*empty)())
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
      mpNext(gHead)
{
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

void EmptyChosenSeam()
{
#ifdef ZARN_SEAM_EMPTYING
    const char* name = std::getenv("ZARN_EMPTY_SEAM");
    if (name == nullptr || *name == '\0')
        return;
    const SeamRecord* record = SeamRecord::Find(name);
    if (record == nullptr || record->mpEmpty == nullptr) {
        std::fprintf(stderr, "ZARN_EMPTY_SEAM: no seam is named %s\n", name);
        return;
    }
    record->mpEmpty();
#endif
}

}  // namespace SeamCatalog
