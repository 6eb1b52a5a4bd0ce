#pragma once
// The type description of note collections.

#include "dialog/NoteCollection.h"
#include "app/notes/NoteMeta.h"
#include "meta/MetaType.h"

template <>
struct MetaType<NoteCollection> {
    static const char* TypeInfoName() { return "class NoteCollection"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// A collection's notes are its own and never stored through the pointer.
template <>
struct MetaType<Ptr<Note>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class Note>"; }
};
