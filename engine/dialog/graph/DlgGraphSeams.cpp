#include "dialog/graph/DlgGraphSeams.h"

DlgGraphSeams& GetDlgGraphSeams()
{
    static DlgGraphSeams sSeams;
    return sSeams;
}

void ResetDlgGraphSeams()
{
    GetDlgGraphSeams() = DlgGraphSeams();
}
