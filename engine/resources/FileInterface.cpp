/*
 * Ends a file object by dropping its directory link, which it does not own.
 */
#include "resources/FileInterface.h"

FileInterface::~FileInterface()
{
    mpDirectory = nullptr;
}
