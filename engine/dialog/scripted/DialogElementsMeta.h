/*
 * Specialises MetaType for the dialog element classes and for two types nested in them, which
 * gives the meta system their names, operations and members. C++ requires a specialisation to be
 * declared before the first use that would instantiate the general template, so include this
 * header wherever one of these types is described.
 */
#pragma once
// The type descriptions of the scripted-dialog elements and their member types.

#include "dialog/scripted/DialogBase.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "meta/MetaType.h"

namespace DialogMeta {
// Whether a collect request (operation 28) asks for the children too.
bool CollectDescends(void* userData);
}  // namespace DialogMeta

// Two of the functions are only declared here. A type added to the list below also needs its
// GetObjectOperations and InitMetaDescription defined in DialogElementsMeta.cpp, or linking fails
// where they are used.
#define ZARN_DIALOG_ELEMENT_META(Type, Name)                                                      \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return Name; }                                        \
        static const MetaClassOperations* GetObjectOperations();                                  \
        static void InitMetaDescription(MetaClassDescription& d);                                 \
    };

ZARN_DIALOG_ELEMENT_META(DialogBase, "class DialogBase")
ZARN_DIALOG_ELEMENT_META(DialogLine, "class DialogLine")
ZARN_DIALOG_ELEMENT_META(DialogText, "class DialogText")
ZARN_DIALOG_ELEMENT_META(DialogExchange, "class DialogExchange")
ZARN_DIALOG_ELEMENT_META(DialogItem, "class DialogItem")
ZARN_DIALOG_ELEMENT_META(DialogBranch, "class DialogBranch")
ZARN_DIALOG_ELEMENT_META(DialogDialog, "class DialogDialog")

#undef ZARN_DIALOG_ELEMENT_META

template <>
struct MetaType<DialogExchange::ExchangeElem> {
    // Unlike the elements, this pair declares no object operations of its own.
    static constexpr uint32_t kAssignedFlags = MetaFlag_NoBlock;
    static const char* TypeInfoName() { return "struct DialogExchange::ExchangeElem"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DialogItem::EnumPlaybackMode> : MetaEnumWrapperType<DialogItem::EnumPlaybackMode> {
    static const char* TypeInfoName() { return "struct DialogItem::EnumPlaybackMode"; }
    // A name stands for the number beside it, so shuffle_die_off is 5. Renumbering would change
    // which mode an integer kept from before refers to.
    static constexpr MetaEnumValue kValues[] = {{"sequential_looping", 0},
                                                {"sequential_repeat_final", 1},
                                                {"sequential_die_off", 2},
                                                {"shuffle_repeat_all", 3},
                                                {"shuffle_repeat_final", 4},
                                                {"shuffle_die_off", 5},
                                                {"first_then_shuffle_repeat_remaining", 6}};
};
