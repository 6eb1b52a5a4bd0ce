#pragma once
// The dialog module: keys only ("module_dialog.prop"), read by the dialog code; an agent gets no
// module object from it.

class DialogModule {
public:
    // "Dialog Resource" (an empty dialog handle), "Dialog Name" ("default"), "Dialog Branch" ("").
    static bool WriteModuleDefaults();
};
