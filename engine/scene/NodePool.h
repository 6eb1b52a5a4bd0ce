#pragma once
// The records of every Node, taken in blocks of 5120 from the engine heap so that making and
// dropping nodes (agents, bones) never touches the heap in between. The first block is made at
// start-up; a take from a full pool adds another block. Each record starts with a free-list link
// and a guard word that marks it free; the node itself follows.
//
// One pool per process, from NodePool::Create to NodePool::Destroy. Main thread only.

#include <cstdint>

class NodePool {
public:
    static constexpr int kBlockRecords = 5120;
    static constexpr uint32_t kFreeGuard = 0x12345678;

    // Start-up: makes the pool with its first block; true when a pool exists afterwards.
    static bool Create();
    // Shutdown: destroys the nodes still in use, then frees every block and the pool.
    static void Destroy();
    static NodePool* Get() { return spPool; }

    // Storage for one node; null (with a console line) when a further block cannot be had.
    void* Take();
    // Gives back the storage of a destroyed node.
    void Free(void* node);
    // Runs the destructor of every node in use and takes its record back; returns how many were
    // in use.
    int DestroyAllNodes();
    // Whether the storage belongs to a record that is free.
    static bool IsFree(const void* node);

    int GetCapacity() const { return mCapacity; }
    int GetFreeCount() const { return mFreeCount; }
    int GetInUseCount() const { return mCapacity - mFreeCount; }
    int GetPeakInUse() const { return mPeakInUse; }
    int GetBlockCount() const { return mBlockCount; }
    uint32_t GetOperationCount() const { return mOperationCount; }

private:
    struct Record;
    struct Block;

    NodePool() = default;
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    bool AddBlock();
    static Record* RecordOf(const void* node);

    Record* mpFreeHead = nullptr;
    Block* mpBlocks = nullptr;
    uint32_t mOperationCount = 0;
    int mCapacity = 0;
    int mFreeCount = 0;
    int mPeakInUse = 0;
    int mBlockCount = 0;

    static NodePool* spPool;
};
