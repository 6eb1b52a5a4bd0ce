#pragma once
// The temporaries this process has made and not yet put in place or removed, each with its folder
// held. A writer let go at the quit (a thread not waited for) may be in the middle of one: the
// ending process removes what is still listed, and a writer that wakes after finds its name gone
// and fails. After that no new temporary is made.

#include <string>

namespace os {

// Lists name in folderFd (a temporary just made with O_EXCL). False once the listed temporaries
// were removed: the caller then removes the file it made and fails.
bool NoteTemporaryMade(int folderFd, const std::string& name);
// Takes name in folderFd off the list (put in place or removed).
void ForgetTemporary(int folderFd, const std::string& name);
// Removes every listed temporary that is still a plain file, and refuses new ones from then on;
// the count removed.
int RemoveUnfinishedTemporaries();
// Tests only: lists again after RemoveUnfinishedTemporaries.
void ReopenTemporaries();

}  // namespace os
