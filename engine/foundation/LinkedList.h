#pragma once
// An intrusive doubly linked list: it threads objects that already exist through their
// ListNode<T,N> base and never allocates. It owns its objects only in DeleteAll.
//
// A Walk visits a list while the objects it reaches may unlink (and delete) themselves, the
// object after them or every object of the list: unlinking the object a walk would visit next
// moves that walk on to the object after it, so no walk reads an object that has left the list.

#include "foundation/ListNode.h"

#include <cstdint>

template <class T, int N = 0>
class LinkedList {
public:
    using Node = ListNode<T, N>;

    class Walk;

    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    static Node* Links(T* obj) { return static_cast<Node*>(obj); }
    static const Node* Links(const T* obj) { return static_cast<const Node*>(obj); }
    static T* Next(const T* obj) { return Links(obj)->next; }
    static T* Prev(const T* obj) { return Links(obj)->prev; }

    int32_t GetCount() const { return count; }
    T* GetHead() const { return head; }
    T* GetTail() const { return tail; }
    bool IsEmpty() const { return head == nullptr; }

    void PushFront(T* obj)
    {
        Node* links = Links(obj);
        if (head != nullptr)
            Links(head)->prev = obj;
        links->prev = nullptr;
        links->next = head;
        head = obj;
        if (tail == nullptr)
            tail = obj;
        ++count;
    }

    void PushBack(T* obj)
    {
        Node* links = Links(obj);
        if (tail != nullptr)
            Links(tail)->next = obj;
        links->prev = tail;
        links->next = nullptr;
        tail = obj;
        if (head == nullptr)
            head = obj;
        ++count;
    }

    // Links obj before pos; a null pos appends.
    void Insert(T* pos, T* obj)
    {
        if (pos == head) {
            PushFront(obj);
            return;
        }
        if (pos == nullptr) {
            PushBack(obj);
            return;
        }
        Node* links = Links(obj);
        T* before = Links(pos)->prev;
        links->prev = before;
        links->next = pos;
        Links(before)->next = obj;
        Links(pos)->prev = obj;
        ++count;
    }

    // Removing an object that is in no list changes nothing, so removing twice is harmless.
    void Remove(T* obj)
    {
        Node* links = Links(obj);
        for (Walk* walk = tWalks; walk != nullptr; walk = walk->mpOuter) {
            if (walk->mpNext == obj)
                walk->mpNext = links->next;
        }
        if (obj == head) {
            head = links->next;
            if (head != nullptr)
                Links(head)->prev = nullptr;
            else
                tail = nullptr;
        } else if (obj == tail) {
            tail = links->prev;
            if (tail != nullptr)
                Links(tail)->next = nullptr;
            else
                head = nullptr;
        } else if (links->next != nullptr && links->prev != nullptr) {
            Links(links->next)->prev = links->prev;
            Links(links->prev)->next = links->next;
        } else {
            return;
        }
        links->prev = nullptr;
        links->next = nullptr;
        --count;
    }

    bool Contains(const T* obj) const
    {
        for (const T* it = head; it != nullptr; it = Next(it))
            if (it == obj)
                return true;
        return false;
    }

    // Takes every object off the list and deletes it through its (virtual) destructor.
    void DeleteAll()
    {
        while (head != nullptr) {
            T* obj = head;
            Remove(obj);
            delete obj;
        }
    }

    // As DeleteAll, but objects for which keep(obj) is true are only unlinked, not deleted.
    template <class Keep>
    void DeleteAllExcept(Keep keep)
    {
        while (head != nullptr) {
            T* obj = head;
            Remove(obj);
            if (!keep(obj))
                delete obj;
        }
    }

    // Unlinks every object without deleting any.
    void RemoveAll()
    {
        while (head != nullptr)
            Remove(head);
    }

    int32_t count = 0;
    T* head = nullptr;
    T* tail = nullptr;

private:
    // The walks in progress on this thread over lists of this kind, innermost first.
    static inline thread_local Walk* tWalks = nullptr;
};

// Head to tail; Next gives null at the end. Walks live on the stack and end in the reverse order
// of their start. An object linked in while a walk runs may or may not be visited by it.
template <class T, int N>
class LinkedList<T, N>::Walk {
public:
    explicit Walk(const LinkedList& list) : mpNext(list.head), mpOuter(tWalks) { tWalks = this; }
    ~Walk() { tWalks = mpOuter; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    T* Next()
    {
        T* obj = mpNext;
        if (obj != nullptr)
            mpNext = LinkedList::Next(obj);
        return obj;
    }

private:
    friend class LinkedList;
    T* mpNext;
    Walk* mpOuter;
};
