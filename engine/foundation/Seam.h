#pragma once
// One entry of a seam table: a function that another room puts there at start-up. It is empty
// until then. A call through an empty entry does nothing but write one console line naming the
// seam, and answers its return type's empty value: the engine's start-up refuses to run with a
// seam left empty, so only a test that wires part of the engine can meet one.
//
// An entry remembers the source file that filled it, so that the seam catalog can tell the
// engine's own wiring from a test's double (see SeamCatalog.h). In a ZARN_SEAM_EMPTYING build an
// entry also tells the catalog each time it is read, so that the emptying script runs only the
// tests that reach a seam.

#include <cstddef>
#include <functional>
#include "foundation/FillSite.h"
#include <type_traits>
#include <utility>

namespace SeamCatalog {
// Whether the fill of the seam at storage, written in file, is carried out (SeamCatalog.cpp).
bool AcceptsFill(const void* storage, const char* file);
void ReportEmptyCall(const void* storage);
// A ZARN_SEAM_EMPTYING build's survey: the running test read the seam at storage.
void NoteUse(const void* storage);
}  // namespace SeamCatalog

template <class Signature>
class Seam;

template <class R, class... A>
class Seam<R(A...)> {
public:
    using Function = std::function<R(A...)>;

    Seam() = default;
    Seam(std::nullptr_t) {}
    // A function, a lambda or a std::function; where is the statement that fills the entry.
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Seam> && !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
                 std::is_constructible_v<Function, F>)
    Seam(F&& function, FillSite where = FillSite::Here())
        : mFunction(std::forward<F>(function)), mpFilledIn(mFunction ? where.file : nullptr)
    {
    }
    Seam(const Seam& other) = default;
    Seam(Seam&& other) = default;

    Seam& operator=(const Seam& other)
    {
        if (this != &other && Accepts(other))
            mFunction = other.mFunction, mpFilledIn = other.mpFilledIn;
        return *this;
    }
    Seam& operator=(Seam&& other)
    {
        if (this != &other && Accepts(other))
            mFunction = std::move(other.mFunction), mpFilledIn = other.mpFilledIn;
        return *this;
    }

    explicit operator bool() const { return (NoteUse(), static_cast<bool>(mFunction)); }
    friend bool operator==(const Seam& seam, std::nullptr_t) { return (seam.NoteUse(), !seam.mFunction); }
    const Function& GetFunction() const { return (NoteUse(), mFunction); }
    // For the seam catalog's own checks, which are no use of the seam.
    bool IsFilled() const { return static_cast<bool>(mFunction); }
    const char* GetFilledIn() const { return mFunction ? mpFilledIn : nullptr; }

    R operator()(A... args) const
    {
        NoteUse();
        if (!mFunction) {
            SeamCatalog::ReportEmptyCall(this);
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        return mFunction(std::forward<A>(args)...);
    }

private:
    void NoteUse() const
    {
#ifdef ZARN_SEAM_EMPTYING
        SeamCatalog::NoteUse(this);
#endif
    }

    bool Accepts(const Seam& other) const
    {
        return !other.mFunction || SeamCatalog::AcceptsFill(this, other.mpFilledIn);
    }

    Function mFunction;
    const char* mpFilledIn = nullptr;  // the file of the statement that filled it
};
