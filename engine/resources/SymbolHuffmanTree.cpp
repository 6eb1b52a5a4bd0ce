/*
 * Keeps a Huffman code as one node array: leaves fill the front in the order their keys were first
 * added, and the inner nodes made from them follow. Adding a count cuts the array back to its
 * leaves and unsets the root, so codes are current only after a Build. Reading a table goes the
 * same way, from an emptied tree through AddCount to Build, while writing stores the leaves alone.
 */
#include "resources/SymbolHuffmanTree.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "resources/FileInterface.h"

#include <cstring>
#include <queue>

namespace {

} // namespace

void SymbolHuffmanTree::Clear()
{
    mNodes.clear();
    mLeafOfKey.clear();
    mLeafCount = 0;
    mRoot = -1;
}

int SymbolHuffmanTree::FindLeaf(uint64_t key) const
{
    const auto it = mLeafOfKey.find(key);
    return it == mLeafOfKey.end() ? -1 : it->second;
}

void SymbolHuffmanTree::AddCount(uint64_t key, int32_t count)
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
    // The cut to the leaves above makes mLeafCount the index of the node just pushed.
    mLeafOfKey.emplace(key, mLeafCount);
    ++mLeafCount;
}

void SymbolHuffmanTree::Build()
{
    mNodes.resize(size_t(mLeafCount));
    mRoot = -1;
    if (mLeafCount == 0)
        return;
    using Item = std::pair<int64_t, int>;  // count, node index (earlier nodes first on ties)
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int i = 0; i < mLeafCount; ++i)
        queue.push(Item(mNodes[size_t(i)].mCount, i));
    // Counts 5, 2, 1 at indices 0 to 2: leaves 2 and 1 join as node 3 (count 3), then nodes 3 and
    // 0 as node 4, the root. Leaf 0 gets code 1, leaf 2 code 00, leaf 1 code 01.
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        Node inner;
        inner.mCount = a.first + b.first;
        inner.mChild[0] = a.second;
        inner.mChild[1] = b.second;
        mNodes.push_back(inner);
        queue.push(Item(inner.mCount, int(mNodes.size() - 1)));
    }
    // A lone leaf is itself the root; the loop below is then skipped and its code stays zero bits
    // long.
    mRoot = queue.top().second;
    // Codes from the root down; children always have lower indices than their parent.
    for (int i = mRoot; i >= mLeafCount; --i) {
        const Node& parent = mNodes[size_t(i)];
        for (int bit = 0; bit < 2; ++bit) {
            Node& child = mNodes[size_t(parent.mChild[bit])];
            child.mDepth = parent.mDepth + 1;
            child.mCode = (parent.mCode << 1) | uint64_t(bit);
        }
    }
}

bool SymbolHuffmanTree::Read(FileInterface& file)
{
    Clear();
    uint8_t word[12];
    if (file.Read(word, 4) != 4) {
        ConsoleLine(0, "FileSystem") << "Code table of \"" << file.GetName() << "\" is cut short";
        return false;
    }
    const int32_t count = LoadI32LE(word);
    const int64_t remaining = int64_t(file.GetSize()) - file.Tell();
    // Multiplied in 64 bits, since a large count times 12 would overflow an int32. With 20 bytes
    // left, a count of 2 needs 24 and is refused.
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
        // A repeated key adds to its existing leaf, so the tree may end with fewer leaves than the
        // table has entries.
        AddCount(LoadU64LE(word), LoadI32LE(word + 8));
    }
    Build();
    return true;
}

bool SymbolHuffmanTree::Write(FileInterface& file) const
{
    uint8_t word[12];
    StoreU32LE(word, uint32_t(mLeafCount));
    if (file.Write(word, 4) != 4)
        return false;
    // List order matters: ties in Build go by index, so a reader must add the leaves in this order
    // to get the same codes.
    for (int i = 0; i < mLeafCount; ++i) {
        const Node& leaf = mNodes[size_t(i)];
        StoreU64LE(word, leaf.mKey);
        StoreU32LE(word + 8, uint32_t(int32_t(leaf.mCount)));
        if (file.Write(word, 12) != 12)
            return false;
    }
    return true;
}
