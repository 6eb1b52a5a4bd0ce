#pragma once
// The files and folders this process makes, noted while a log is open, so that a tool undoing a
// failed step removes exactly what it made and never what another program made meanwhile.

#include <string>
#include <vector>

namespace os {

struct Created {
    std::string hostPath;
    bool folder = false;
};

// Starts noting (what an earlier log noted is dropped).
void StartCreationLog();
// What was made since the start, in the order it was made; noting stops.
std::vector<Created> StopCreationLog();
// Called where the layer makes a file or a folder that was not there; nothing while no log is open.
void NoteCreated(const std::string& hostPath, bool folder);

}  // namespace os
