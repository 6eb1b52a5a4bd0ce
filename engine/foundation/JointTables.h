#pragma once
// The record of every table of joints (foundation/Joint.h): its name, where it lives and the names
// of its joints, so that start-up can enumerate the joints the wiring filled and an empty one can
// be named. Each table defines one record in its .cpp; the record links itself in. A table whose
// rows are not single joints (scene's AgentModuleTable) gives the size of a row and how to tell a
// filled one.

#include <cstddef>
#include <string>
#include <vector>

struct JointTable {
    // One joint's storage: a joint is one function pointer.
    using Slot = void (*)();

    using RowFilled = bool (*)(const void* row);

    JointTable(const char* name, const void* table, size_t size, const char* const* names);
    JointTable(const char* name, const void* table, size_t size, const char* const* names, size_t rowSize,
               RowFilled rowFilled);
    JointTable(const JointTable&) = delete;
    JointTable& operator=(const JointTable&) = delete;

    const char* mName;  // "SceneJoints"
    const void* mpTable;
    size_t mSize;
    const char* const* mpNames;  // one per joint, in the order of the members
    size_t mRowSize = sizeof(Slot);
    RowFilled mpRowFilled = nullptr;  // null: a row is one joint, filled when not null
    const JointTable* mpNext = nullptr;

    size_t GetCount() const { return mSize / mRowSize; }
    bool IsFilled(size_t index) const;
};

namespace JointTables {

const JointTable* GetHead();
// "SceneJoints.ResetDialogs" for the joint at that address; empty when no table holds it.
std::string NameOf(const void* joint);
// Every joint of every table that the wiring left empty, by name.
std::vector<std::string> GetEmptyJoints();
// The end of the engine's start-up: one console line for each joint left empty, and false when
// there is one (the engine then refuses to run).
bool CheckStartUp();

}  // namespace JointTables
