/*
 * Turns streamed characters into finished console lines. Text gathers in the put area until a
 * flush or a full area passes it to TakeChars, which splits it at newlines and fills the line
 * buffer. At each newline EndLine stamps the line with the level and channel current at that
 * moment, then sends it to the debugger output and the listeners. The published console pointer is
 * atomic, but the stream state has no lock.
 */
#include "foundation/ConsoleBase.h"

#include "foundation/ConsoleListener.h"
#include "foundation/DebugOutput.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<ConsoleBase*> gpConsole{nullptr};
}

ConsoleBase* GetConsole()
{
    // Pairs with the release store, so a thread that sees the pointer also sees the console's
    // construction.
    return gpConsole.load(std::memory_order_acquire);
}

void SetConsole(ConsoleBase* console)
{
    gpConsole.store(console, std::memory_order_release);
}

ConsoleBase::ConsoleStreamBuf::ConsoleStreamBuf(ConsoleBase* console)
    : mpConsole(console)
{
    setp(mPutArea, mPutArea + kPutAreaChars);
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c)
{
    PassOn();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        // The area was just emptied, but c goes straight on rather than into it.
        mpConsole->TakeChars(&ch, 1);
        return c;
    }
    return traits_type::not_eof(c);
}

int ConsoleBase::ConsoleStreamBuf::sync()
{
    PassOn();
    return 0;
}

void ConsoleBase::ConsoleStreamBuf::PassOn()
{
    mpConsole->TakeChars(pbase(), size_t(pptr() - pbase()));
    setp(mPutArea, mPutArea + kPutAreaChars);
}

ConsoleBase::ConsoleBase()
    : std::ostream(nullptr)
    , mStreamBuf(this)
{
    // The base was built with a null buffer because mStreamBuf did not exist yet; setting it here
    // also clears the resulting badbit.
    rdbuf(&mStreamBuf);
    setf(std::ios_base::unitbuf);
    mLineBuffer.Init(kLineBufferBytes);
    SetName("Unnamed console");
}

ConsoleBase::~ConsoleBase()
{
    // A console that dies while published would leave every writer with a dangling pointer.
    ConsoleBase* self = this;
    gpConsole.compare_exchange_strong(self, nullptr);
    mLineBuffer.Release();
}

void ConsoleBase::SetName(const char* name)
{
    mName = name;
}

ConsoleBase& ConsoleBase::PrintString(const char* text)
{
    if (mbOutputEnabled && text != nullptr)
        *this << text;
    return *this;
}

ConsoleBase& ConsoleBase::WriteString(const String& text)
{
    if (mbOutputEnabled)
        write(text.Data(), std::streamsize(text.Length()));
    return *this;
}

ConsoleBase& ConsoleBase::WriteInt(int value)
{
    if (mbOutputEnabled)
        *this << value;
    return *this;
}

void ConsoleBase::TakeChars(const char* chars, size_t count)
{
    // Standard stream operators bypass the checks in the Print and Write methods, so output is
    // stopped here too.
    if (!mbOutputEnabled)
        return;
    // The text between newlines goes into the line buffer in one piece.
    while (count > 0) {
        const char* newline = static_cast<const char*>(std::memchr(chars, '\n', count));
        const size_t run = newline != nullptr ? size_t(newline - chars) : count;
        mLineBuffer.Append(chars, run);
        if (newline == nullptr)
            break;
        EndLine();
        mLineBuffer.PutChar('\n');
        chars = newline + 1;
        // For "ab\ncd", run is 2 and count drops from 5 to 2; "cd" stays unfinished until a later
        // newline.
        count -= run + 1;
    }
}

void ConsoleBase::EndLine()
{
    TextBuffer::Line* line = mLineBuffer.GetCurrentLine();
    const char* text = "";
    if (line != nullptr) {
        line->mLevel = mLevel;
        line->mpChannel = mpChannel;
        text = line->GetText();
    }
    // A threshold of 0 passes level 0 and below, not level 1.
    if (mDebugThreshold >= mLevel) {
        DebugOutputString(text);
        DebugOutputString("\n");
    }
    ConsoleListener::NotifyAll(mLevel, mpChannel, text);
}
