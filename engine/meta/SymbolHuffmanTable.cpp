/*
 * Keeps counted symbol keys as leaves and joins them into a binary tree whose paths are the codes.
 * Leaves fill the front of the node vector and inner nodes follow, so a leaf's index stays valid
 * when a tree is dropped or rebuilt. Read feeds its entries through AddCount and then builds;
 * Write puts out the leaves alone, in list order, which is enough to build the same tree again.
 * Adding a count unsets the root, so decoding needs a Build after the last one.
 */
#include "meta/SymbolHuffmanTable.h"

#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/FileInterface.h"

#include <cstring>
#include <queue>

void SymbolHuffmanTable::Clear()
{
    mNodes.clear();
    mLeafOfKey.clear();
    mLeafCount = 0;
    mRoot = -1;
}

int SymbolHuffmanTable::FindLeaf(uint64_t key) const
{
    const auto it = mLeafOfKey.find(key);
    return it == mLeafOfKey.end() ? -1 : it->second;
}

const SymbolHuffmanTable::Node* SymbolHuffmanTable::FindKey(uint64_t key) const
{
    const int leaf = FindLeaf(key);
    return leaf < 0 ? nullptr : &mNodes[size_t(leaf)];
}

void SymbolHuffmanTable::AddCount(uint64_t key, uint32_t count)
{
    // Inner nodes from an earlier Build are dropped; they are rebuilt from the leaves.
    mNodes.resize(size_t(mLeafCount));
    mRoot = -1;
    const int found = FindLeaf(key);
    if (found >= 0) {
        mNodes[size_t(found)].mCount += count;
        return;
    }
    Node leaf;
    leaf.mKey = key;
    leaf.mCount = count;
    mNodes.push_back(leaf);
    // The count is still the new leaf's index here, because the resize above left exactly that
    // many nodes in front of it.
    mLeafOfKey.emplace(key, mLeafCount);
    ++mLeafCount;
}

void SymbolHuffmanTable::Build()
{
    mNodes.resize(size_t(mLeafCount));
    mRoot = -1;
    if (mLeafCount == 0)
        return;
    // A lone leaf never passes through the loops below, so it keeps this empty code and depth 0.
    for (Node& leaf : mNodes) {
        leaf.mCode = 0;
        leaf.mDepth = 0;
    }
    // Count, then node index: nodes are made in the order they are queued, so among equal counts
    // the index keeps queue order.
    using Item = std::pair<uint32_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int i = 0; i < mLeafCount; ++i)
        queue.push(Item(mNodes[size_t(i)].mCount, i));
    // Leaves A, B and C with counts 1, 1 and 2 sit at indices 0 to 2. A and B join as node 3 with
    // count 2; C then comes out before node 3 on the tie, and they join as root 4. C gets code 0
    // at depth 1, A code 1 and B code 3 at depth 2.
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        Node inner;
        inner.mCount = uint32_t(a.first + b.first);
        inner.mChild[0] = a.second;
        inner.mChild[1] = b.second;
        mNodes.push_back(inner);
        queue.push(Item(inner.mCount, int(mNodes.size() - 1)));
    }
    mRoot = queue.top().second;
    // Codes from the root down; children always have lower indices than their parent.
    for (int i = mRoot; i >= mLeafCount; --i) {
        const Node& parent = mNodes[size_t(i)];
        for (int bit = 0; bit < 2; ++bit) {
            Node& child = mNodes[size_t(parent.mChild[bit])];
            child.mDepth = parent.mDepth + 1;
            // The child extends its parent's path by one bit. From depth 64 on the bit is left
            // out, since shifting a 64-bit value that far is undefined.
            child.mCode = parent.mCode;
            if (parent.mDepth < 64)
                child.mCode |= uint64_t(bit) << parent.mDepth;
        }
    }
}

bool SymbolHuffmanTable::Read(FileInterface& file)
{
    Clear();
    uint8_t word[12];
    if (file.Read(word, 4) != 4) {
        ConsoleLine(0, "FileSystem") << "Code table of \"" << file.GetName() << "\" is cut short";
        return false;
    }
    const int32_t count = LoadI32LE(word);
    const int64_t remaining = int64_t(file.GetSize()) - file.Tell();
    // Each entry takes 12 bytes, so 100 remaining bytes allow 8 entries and refuse 9. The product
    // is formed in 64 bits so that a large count cannot overflow it.
    if (count < 0 || int64_t(count) * 12 > remaining) {
        ConsoleLine(0, "FileSystem") << "Code table of \"" << file.GetName() << "\" claims " << count
                                     << " entries, more than the file holds";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (file.Read(word, 12) != 12) {
            Clear();
            ConsoleLine(0, "FileSystem") << "Code table of \"" << file.GetName() << "\" is cut short";
            return false;
        }
        // A key that occurs twice in the table adds to its first leaf, so there may be fewer
        // leaves than entries.
        AddCount(LoadU64LE(word), LoadU32LE(word + 8));
    }
    Build();
    return true;
}

bool SymbolHuffmanTable::Write(FileInterface& file) const
{
    uint8_t word[12];
    StoreU32LE(word, uint32_t(mLeafCount));
    if (file.Write(word, 4) != 4)
        return false;
    for (int i = 0; i < mLeafCount; ++i) {
        const Node& leaf = mNodes[size_t(i)];
        StoreU64LE(word, leaf.mKey);
        StoreU32LE(word + 8, leaf.mCount);
        if (file.Write(word, 12) != 12)
            return false;
    }
    return true;
}

bool SymbolHuffmanTable::DecodeKey(BitBuffer& bits, uint64_t& key) const
{
    if (mRoot < 0) {
        ConsoleLine(0, nullptr) << "A symbol cannot be decoded: the code table is empty";
        return false;
    }
    int node = mRoot;
    while (!mNodes[size_t(node)].IsLeaf()) {
        const uint32_t bit = bits.ReadBits(1);
        if (bits.HasError()) {
            ConsoleLine(0, nullptr) << "A symbol code runs past the end of its data";
            return false;
        }
        node = mNodes[size_t(node)].mChild[bit];
    }
    // The key is assigned only on success; a failed decode leaves the caller's value as it was.
    key = mNodes[size_t(node)].mKey;
    return true;
}
