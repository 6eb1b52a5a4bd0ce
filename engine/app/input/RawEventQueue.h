#pragma once
// The storage of the raw event queue: blocks of events that never move once made. Growing adds a
// block of max(10, capacity) events instead of moving the queue, so an event stays where it is
// while a script that handles it queues more. Emptying keeps every block and the events' own
// storage, so a queue that has grown allocates nothing more.

#include "app/input/InputMapper.h"

class RawEventQueue {
public:
    RawEventQueue() = default;
    RawEventQueue(const RawEventQueue&) = delete;
    RawEventQueue& operator=(const RawEventQueue&) = delete;
    ~RawEventQueue();

    // A fresh event at the end (code 0, type 0, no filter, no agent); null without memory.
    InputMapper::RawEvent* Append();
    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    // index in 0..count-1.
    InputMapper::RawEvent& operator[](int index);
    // Every event reset; the storage stays.
    void Clear();
    // Every event and block freed.
    void Release();

private:
    struct Block {
        InputMapper::RawEvent* mpEvents;
        int mFirst;  // queue index of the block's first event
        int mCount;
    };
    static constexpr int kMaxBlocks = 32;

    Block mBlocks[kMaxBlocks] = {};
    int mBlockCount = 0;
    int mLastBlock = 0;  // where the last look-up ended: walks go in order
    int mCount = 0;
    int mCapacity = 0;
};
