/*
 * Keeps the note categories in one process-wide map, built on first use. Each lookup walks the
 * whole map, by name without regard to case or by number, and adding looks the name up first and
 * only then takes a number from the generator beside the map.
 */
#include "app/notes/NoteCategory.h"

#include "app/notes/NoteMeta.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Map.h"

namespace {

struct Categories {
    Map<String, NoteCategory> mByName;
    UID::Generator mNumbers;
};

Categories& TheCategories()
{
    static Categories sCategories;
    return sCategories;
}

} // namespace

MetaClassDescription* NoteCategory::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<NoteCategory>();
}

bool AddNoteCategory(const String& name, const Color& color)
{
    if (FindNoteCategory(name) != nullptr) {
        ConsoleLine(0, nullptr) << "Warning, Note Category with name \"" << name << "\" already exists";
        return false;
    }
    Categories& categories = TheCategories();
    const int32_t id = categories.mNumbers.GetNextUniqueID(true);
    // The number is taken only after the duplicate check, so a refused name uses none up.
    categories.mByName[name] = NoteCategory(id, name, color);
    return true;
}

NoteCategory* FindNoteCategory(const String& name)
{
    for (auto& [key, category] : TheCategories().mByName) {
        if (key.EqualsNoCase(name))
            return &category;
    }
    return nullptr;
}

NoteCategory* FindNoteCategoryById(int32_t id)
{
    for (auto& [key, category] : TheCategories().mByName) {
        if (category.miUniqueID == id)
            return &category;
    }
    return nullptr;
}

int GetNoteCategoryCount()
{
    return int(TheCategories().mByName.size());
}

void ClearNoteCategories()
{
    // Only the map is emptied: mNumbers keeps its state, and pointers returned earlier by the Find
    // functions dangle.
    TheCategories().mByName.clear();
}
