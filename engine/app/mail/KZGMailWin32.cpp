#include "app/mail/KZGMailWin32.h"

KZGMailWin32& KZGMailWin32::GetInstance()
{
    // Made on first use, so that no static of another file finds it unmade.
    static KZGMailWin32 instance;
    return instance;
}
