#pragma once
// Note categories: one engine-wide list of named colours that note entries refer to by name.
// Names are unique without regard to case; the list lives from start-up to shutdown.

#include "foundation/Color.h"
#include "foundation/String.h"
#include "resources/UID.h"

class NoteCategory : public UID::Owner {
public:
    NoteCategory() = default;
    NoteCategory(int32_t id, const String& name, const Color& color) : mName(name), mColor(color) { miUniqueID = id; }
    MetaClassDescription* GetMetaClassDescription() const override;

    String mName;
    Color mColor;
};

// A new category with the next category number; a name that exists already (in any case) is
// refused with a warning and the old category stays. False when refused.
bool AddNoteCategory(const String& name, const Color& color);
NoteCategory* FindNoteCategory(const String& name);
NoteCategory* FindNoteCategoryById(int32_t id);
int GetNoteCategoryCount();
// Empties the list (engine shutdown).
void ClearNoteCategories();
