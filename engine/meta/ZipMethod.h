#pragma once
// Why an entry packed by a method other than store and deflate is not read, naming the method as
// the tools that write it do (bzip2, LZMA, Deflate64, WinZip's AES...), so that a person knows what
// to pack it with instead.

#include "foundation/String.h"

#include <cstdint>

String ZipMethodRefusal(uint64_t method);
