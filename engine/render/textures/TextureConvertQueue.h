#pragma once
// The conversions TextureConvert asks for, made beside the frame. A thread of its own reads,
// decodes, scales, mip-maps and compresses each picture into a texture of no device; the main
// thread says where a finished one goes at a fixed step of a frame (HandOver: the folder looked
// up, nothing more), the thread turns it into its file's bytes and puts them in place (a temporary
// beside the file, renamed over it, through the folder held open), and a later HandOver says its
// line, in the order the conversions were asked for. The thread never touches the device, the
// file system's objects or anything else of the game thread's (it lives in a
// TextureDevice::LooseScope), and Drop waits out a write under way, so nothing of a dropped
// conversion is written after it.
//
// Bounded: a conversion waiting to start is its two names; the thread starts the next one only
// while fewer than kMaxFinished are made and not yet written, so a script converting a thousand
// pictures holds at most that many textures in memory. Main thread only, but for the thread's own
// side.

#include "foundation/String.h"

#include <cstddef>
#include <string>

namespace TextureConvertQueue {

// Conversions that may wait to start; one more is refused (its caller says so).
constexpr size_t kMaxWaiting = 4096;
// Finished textures that may wait to be written.
constexpr size_t kMaxFinished = 2;

// Queues the conversion of hostImage (imagePath as the script named it) into target, a bare file
// name ending ".d3dtx", in the user-data "Textures" folder. False when kMaxWaiting wait already.
bool Add(const String& imagePath, const std::string& hostImage, const String& target);

// The frame step: says the lines of the conversions written so far, in the order asked, and where
// each one made since goes, oldest first, for about budgetSeconds (at least one); the rest wait
// for the next frame. Never waits on the thread.
void HandOver(double budgetSeconds = 0.02);

// Finishes every conversion into target (a bare name, any case) now: one not started is made here,
// one the thread is making is waited for until deadlineSeconds pass (false, with a line, when it
// is not done by then), and each is written with its line. True when none is left.
bool FinishFor(const String& target, double deadlineSeconds);
// A lookup or load of the resource name (any path; its file part counts) on the thread that asks
// for conversions:
// FinishFor with a deadline of kLookupSeconds. Other threads and other names return at once.
constexpr double kLookupSeconds = 10.0;
void FinishForLookup(const String& name);
// The same for every conversion asked for so far.
bool FinishAll(double deadlineSeconds);

// Forgets every conversion not yet written (one line naming how many and why); what the thread is
// making is thrown away when done. A write under way is waited for (a few seconds at most) and
// said; nothing else is written afterwards.
void Drop(const char* why);

// Drop, then ends the thread, waiting for it at most deadlineSeconds (it is let go on its own past
// that: it holds what it uses). The next Add starts a new one.
void Shutdown(const char* why, double deadlineSeconds = 5.0);

// Conversions asked for and not yet written or dropped; those of them made and not yet written.
size_t GetPendingCount();
size_t GetFinishedCount();

} // namespace TextureConvertQueue
