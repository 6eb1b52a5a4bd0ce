#pragma once
// The links an object carries to sit in an intrusive LinkedList. N tells several such bases of
// one class apart, so an object can be in several lists at once.

template <class T, int N = 0>
class ListNode {
public:
    ListNode() = default;
    // A copy is a new object that is in no list yet; assigning keeps the target's own place.
    ListNode(const ListNode&) {}
    ListNode& operator=(const ListNode&) { return *this; }

    T* prev = nullptr;
    T* next = nullptr;
};
