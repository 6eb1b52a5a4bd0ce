#pragma once
// What a seam entry holds while nothing serves it yet: a call that does nothing and answers its
// return type's empty value. The engine's check of its own wiring tells it from a real entry, so
// that an entry nobody filled shows there instead of silently doing nothing in a game.

#include <type_traits>

template <class R = void>
struct NotWired {
    template <class... A>
    R operator()(A&&...) const
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
