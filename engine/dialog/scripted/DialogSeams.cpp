#include "dialog/scripted/DialogSeams.h"

DialogElementSeams& DialogElementSeams::Get()
{
    static DialogElementSeams sSeams;
    return sSeams;
}

void ResetDialogElementSeams()
{
    DialogElementSeams::Get() = DialogElementSeams();
}
