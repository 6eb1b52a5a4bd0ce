#pragma once
// The dialog module: keys only ("module_dialog.prop"), read by the dialog code; an agent gets no
// module object from it.

class DialogModule {
public:
    // The registered name of the dialog file handle type, which the dialog room describes: the
    // rooms below it find the description by this name.
    static constexpr const char* kResourceHandleTypeName = "class Handle<class DialogResource>";

    // "Dialog Resource" (an empty dialog handle), "Dialog Name" ("default"), "Dialog Branch" ("").
    static bool WriteModuleDefaults();
};
