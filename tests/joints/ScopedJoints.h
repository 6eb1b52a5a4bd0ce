#pragma once
// Lets a test put its own functions in the joints of one table, and puts the whole table back when
// it goes, so that no double outlives its test:
//
//     ScopedJoints<SceneJoints> joints;
//     joints->ResetDialogs = &CountReset;
//
// A test of a lower room fills this way the joints its code reaches.

#include "foundation/Joint.h"

template <class Table>
class ScopedJoints {
public:
    ScopedJoints()
        : mTable(Table::sJoints)
        , mSaved(Table::sJoints)
    {
    }
    ScopedJoints(const ScopedJoints&) = delete;
    ScopedJoints& operator=(const ScopedJoints&) = delete;
    ~ScopedJoints() { mTable = mSaved; }

    Table* operator->() { return &mTable; }
    Table& operator*() { return mTable; }

private:
    Table& mTable;
    const Table mSaved;
};
