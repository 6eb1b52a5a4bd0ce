#pragma once
// A fixed array of N elements stored inline, nothing else: no count, no block. A new array holds
// value-initialised elements (zero for numbers).

template <class T, int N>
class SArray {
    static_assert(N > 0, "an SArray holds at least one element");

public:
    static constexpr int kSize = N;

    T& operator[](int i) { return mData[i]; }
    const T& operator[](int i) const { return mData[i]; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }
    static constexpr int GetSize() { return N; }

    friend bool operator==(const SArray& a, const SArray& b)
    {
        for (int i = 0; i < N; ++i) {
            if (!(a.mData[i] == b.mData[i]))
                return false;
        }
        return true;
    }

    T mData[N]{};
};
