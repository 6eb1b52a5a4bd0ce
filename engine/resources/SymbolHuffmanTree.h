#pragma once
// A Huffman code over 64-bit symbol keys, built from a table of counts that an archive may carry.
// Readers of the archive's resources decode keys with it bit by bit from the root. The table is
// outside data: its count is checked against the bytes that remain before anything is taken.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class FileInterface;

class SymbolHuffmanTree {
public:
    struct Node {
        uint64_t mKey = 0;      // leaves only
        int64_t mCount = 0;
        int mChild[2] = {-1, -1};  // inner nodes only: indices for bit 0 and bit 1
        uint64_t mCode = 0;     // leaves only: the low mDepth bits, first bit highest
        int mDepth = 0;
        bool IsLeaf() const { return mChild[0] < 0; }
    };

    SymbolHuffmanTree() = default;

    // Adds a leaf, or adds the count to the leaf of that key. Call Build afterwards.
    void AddCount(uint64_t key, int32_t count);
    // Joins the two nodes of least count (the earlier made first on ties) until one root is left,
    // and gives every leaf its code and depth.
    void Build();

    // int32 count, then per leaf its 8-byte key and int32 count; then Build. False with a console
    // line when the table runs past the end of the file (the tree is left empty).
    bool Read(FileInterface& file);
    // The leaf count, then each leaf's key and count in list order; false when a write falls short.
    bool Write(FileInterface& file) const;

    int GetLeafCount() const { return mLeafCount; }
    int GetRoot() const { return mRoot; }  // -1 when empty
    const Node& GetNode(int index) const { return mNodes[size_t(index)]; }
    // The leaf of the key, or -1.
    int FindLeaf(uint64_t key) const;
    void Clear();

private:
    std::vector<Node> mNodes;  // leaves first, then inner nodes
    std::unordered_map<uint64_t, int> mLeafOfKey;
    int mLeafCount = 0;
    int mRoot = -1;
};
