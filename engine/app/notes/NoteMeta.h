#pragma once
// Type descriptions of notes ("note"), their entries, note categories and date stamps.

#include "app/notes/DateStamp.h"
#include "app/notes/Note.h"
#include "app/notes/NoteCategory.h"
#include "meta/MetaType.h"
#include "resources/UIDMeta.h"

template <>
struct MetaType<DateStamp> {
    static const char* TypeInfoName() { return "struct DateStamp"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<Note::Entry> {
    static const char* TypeInfoName() { return "class Note::Entry"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// Entries are the note's own and never stored through the pointer.
template <>
struct MetaType<Ptr<Note::Entry>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class Note::Entry>"; }
};

template <>
struct MetaType<NoteCategory> {
    static const char* TypeInfoName() { return "class NoteCategory"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<Note> {
    static const char* TypeInfoName() { return "class Note"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace NoteMeta {
// Every description of this file (start-up registration runs it too).
void RegisterTypes();
}
