/*
 * Hands out storage for nodes from a free list threaded through large blocks, growing by a block
 * when the list is empty. It deals in raw storage: Node::Create constructs in what Take returns,
 * and the destructor has run by the time Free gets it back. Only shutdown destroys nodes itself.
 * The guard word in front of each node tells free records from used ones, and blocks stay
 * allocated until the pool ends.
 */
#include "scene/NodePool.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "scene/Node.h"

#include <cstddef>
#include <new>

NodePool* NodePool::spPool = nullptr;

struct NodePool::Record {
    Record* mpNextFree;
    // kFreeGuard while the record is on the free list, 0 while it is handed out.
    uint32_t mGuard;
    alignas(Node) unsigned char mNode[sizeof(Node)];
};

struct NodePool::Block {
    Block* mpNext;
    Record mRecords[kBlockRecords];
};

NodePool::Record* NodePool::RecordOf(const void* node)
{
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(node));
    // Steps back from the node to the start of its record; meaningful only for pointers that Take
    // returned.
    return reinterpret_cast<Record*>(bytes - offsetof(Record, mNode));
}

bool NodePool::Create()
{
    if (spPool != nullptr)
        return true;
    void* memory = GetHeap().Alloc(sizeof(NodePool));
    NodePool* pool = memory != nullptr ? new (memory) NodePool() : nullptr;
    // spPool is set only after the first block is there, so a failed start leaves no half-made
    // pool behind.
    if (pool == nullptr || !pool->AddBlock()) {
        ConsoleLine(0, nullptr) << "NodePool: no memory for the node records";
        if (pool != nullptr) {
            pool->~NodePool();
            GetHeap().Free(pool);
        }
        return false;
    }
    spPool = pool;
    return true;
}

void NodePool::Destroy()
{
    NodePool* pool = spPool;
    if (pool == nullptr)
        return;
    // spPool must still be set here, because node destructors can release other nodes, whose
    // operator delete finds the pool through Get.
    pool->DestroyAllNodes();
    spPool = nullptr;
    pool->~NodePool();
    GetHeap().Free(pool);
}

NodePool::~NodePool()
{
    while (Block* block = mpBlocks) {
        mpBlocks = block->mpNext;
        GetHeap().Free(block);
    }
}

bool NodePool::AddBlock()
{
    auto* block = static_cast<Block*>(GetHeap().Alloc(uint32_t(sizeof(Block))));
    if (block == nullptr)
        return false;
    block->mpNext = mpBlocks;
    mpBlocks = block;
    // Threaded in address order, so that takes walk the block from its start.
    for (int i = 0; i < kBlockRecords; ++i) {
        Record& record = block->mRecords[i];
        // The last record links to the former head, so records that were already free stay
        // reachable.
        record.mpNextFree = i + 1 < kBlockRecords ? &block->mRecords[i + 1] : mpFreeHead;
        record.mGuard = kFreeGuard;
    }
    mpFreeHead = &block->mRecords[0];
    mCapacity += kBlockRecords;
    mFreeCount += kBlockRecords;
    ++mBlockCount;
    return true;
}

void* NodePool::Take()
{
    if (mpFreeHead == nullptr && !AddBlock()) {
        ConsoleLine(0, nullptr) << "NodePool: no memory for more than " << mCapacity << " nodes";
        return nullptr;
    }
    Record* record = mpFreeHead;
    mpFreeHead = record->mpNextFree;
    record->mpNextFree = nullptr;
    record->mGuard = 0;
    --mFreeCount;
    ++mOperationCount;
    // With a capacity of 5120 and 5110 free, 10 are in use.
    if (mCapacity - mFreeCount > mPeakInUse)
        mPeakInUse = mCapacity - mFreeCount;
    return record->mNode;
}

void NodePool::Free(void* node)
{
    if (node == nullptr)
        return;
    Record* record = RecordOf(node);
    if (record->mGuard == kFreeGuard)
        return;  // already back; pushing it twice would hand it out twice
    // The record goes to the head, so the storage freed last is handed out next.
    record->mpNextFree = mpFreeHead;
    record->mGuard = kFreeGuard;
    mpFreeHead = record;
    ++mFreeCount;
    ++mOperationCount;
}

bool NodePool::IsFree(const void* node)
{
    return RecordOf(node)->mGuard == kFreeGuard;
}

int NodePool::DestroyAllNodes()
{
    // Taken before the loop, which brings the number in use down.
    const int inUse = GetInUseCount();
    for (Block* block = mpBlocks; block != nullptr; block = block->mpNext) {
        for (Record& record : block->mRecords) {
            // A destructor may have let further nodes go meanwhile; they are free by now.
            if (record.mGuard == kFreeGuard)
                continue;
            Node* node = reinterpret_cast<Node*>(record.mNode);
            // Called whatever the reference count says. The destructor also unlinks the node, so
            // nodes destroyed later hold no link to it.
            node->~Node();
            Free(node);
        }
    }
    return inUse;
}
