#include "dialog/graph_runtime/DlgRuntimeSeams.h"

DlgRuntimeSeams& GetDlgRuntimeSeams()
{
    static DlgRuntimeSeams sSeams;
    return sSeams;
}

void ResetDlgRuntimeSeams()
{
    GetDlgRuntimeSeams() = DlgRuntimeSeams();
}
