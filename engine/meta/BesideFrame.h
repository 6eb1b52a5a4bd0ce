#pragma once
// Work beside the frame. A thread that converts or serialises while the game thread runs holds a
// BesideFrame::Scope for that work. Under it nothing that belongs to the game thread is touched:
// the calls up to the rooms above (this room's joints), the file system, and what is built on
// first use and then shared (a member's resolved type, a type's version record and member plan).
// Each such place asks Refuse(what) first: under a scope it answers true, notes what, and the
// place fails (a load's progress tick, which has nothing to show beside the frame, is skipped
// instead). The game thread builds what the work needs before it hands the work over.
//
// The notes are the thread's own: a worker takes the first one refused to say why its work
// failed.

namespace BesideFrame {

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Whether a Scope lives on this thread.
bool IsActive();
// True, with what noted, under a Scope (the caller then fails); false on the game thread.
bool Refuse(const char* what);
// The first thing refused on this thread since the last take (a literal), or null; forgets it.
const char* TakeFirstRefused();

} // namespace BesideFrame
