/*
 * Keeps a chain of joint-table records, and uses it to name a joint from its address and to find
 * the empty ones. Each record puts itself at the front as it is constructed and nothing takes it
 * off, so a record must live as long as the chain is walked. The start-up check and the abort on
 * an empty call both read this chain, and the check sees the tables as they stand at that moment,
 * so it must run after the wiring.
 */
#include "foundation/JointTables.h"

#include "foundation/ConsoleReport.h"
#include "foundation/DebugOutput.h"
#include "foundation/Joint.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Constant-initialised, so that a table of any file may link itself in before the others.
constinit const JointTable* gHead = nullptr;

}  // namespace

JointTable::JointTable(const char* name, const void* table, size_t size, const char* const* names)
    : mName(name)
    , mpTable(table)
    , mSize(size)
    , mpNames(names)
    , mpNext(gHead)
{
    // The initialiser above has already saved the old head in mpNext; walks therefore meet the
    // newest record first.
    gHead = this;
}

JointTable::JointTable(const char* name, const void* table, size_t size, const char* const* names, size_t rowSize,
                       RowFilled rowFilled)
    : JointTable(name, table, size, names)
{
    // Set in the body because a delegating constructor may not initialise members itself.
    mRowSize = rowSize;
    mpRowFilled = rowFilled;
}

bool JointTable::IsFilled(size_t index) const
{
    if (mpRowFilled != nullptr)
        return mpRowFilled(static_cast<const unsigned char*>(mpTable) + index * mRowSize);
    // Read as bytes: a joint's one member is its function pointer, null while it is empty.
    uintptr_t bits = 0;
    std::memcpy(&bits, static_cast<const unsigned char*>(mpTable) + index * sizeof(Slot), sizeof bits);
    return bits != 0;
}

namespace JointTables {

const JointTable* GetHead() { return gHead; }

std::string NameOf(const void* joint)
{
    const auto* at = static_cast<const unsigned char*>(joint);
    for (const JointTable* table = gHead; table != nullptr; table = table->mpNext) {
        const auto* begin = static_cast<const unsigned char*>(table->mpTable);
        // Addresses are compared as a half-open range, and dividing by the row size maps any byte
        // of a row to its name: with 8-byte rows, offset 16 gives name 2.
        if (at >= begin && at < begin + table->mSize)
            return std::string(table->mName) + "." + table->mpNames[size_t(at - begin) / table->mRowSize];
    }
    return std::string();
}

std::vector<std::string> GetEmptyJoints()
{
    std::vector<std::string> empty;
    for (const JointTable* table = gHead; table != nullptr; table = table->mpNext) {
        for (size_t i = 0; i < table->GetCount(); ++i) {
            if (!table->IsFilled(i))
                empty.push_back(std::string(table->mName) + "." + table->mpNames[i]);
        }
    }
    return empty;
}

bool CheckStartUp()
{
    const std::vector<std::string> empty = GetEmptyJoints();
    for (const std::string& name : empty)
        ConsoleReport(nullptr, "Start-up left the joint %s empty: the engine cannot run without it", name.c_str());
    return empty.empty();
}

}  // namespace JointTables

void JointLeftEmpty(const void* joint)
{
    // Held in a local because shown may point into its text until the abort.
    const std::string name = JointTables::NameOf(joint);
    const char* shown = name.empty() ? "(in no table)" : name.c_str();
    ConsoleReport(nullptr, "Joint %s was called but the wiring left it empty", shown);
    // A program whose console lines are not echoed (a tool, a test) must still say why it ends.
    if (!DebugOutputGetEcho()) {
        std::fprintf(stderr, "Joint %s was called but the wiring left it empty\n", shown);
        std::fflush(stderr);
    }
    std::abort();
}
