#pragma once
// A file's contents copied into another open file, as every copy of the layer makes it: bounded by
// the size the source had when the copy began (a file that grows meanwhile gives no more), refused
// before a byte is written when the copy cannot fit in the space the destination's file system has
// free, and with the source's holes kept as holes (a sparse file of a terabyte copies in a moment
// and takes no more room than its data).
#include "os/OsError.h"

namespace os {

// from is read from its start, to (empty, or to be overwritten) is written at the same offsets and
// ends at the source's size. NoSpace when the source's data would not fit.
OsError CopyContents(int from, int to);

}  // namespace os
