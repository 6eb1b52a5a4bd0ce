#pragma once
// A Huffman code over 64-bit symbol keys, built from a table of counts that an archive may carry
// in its header. Readers of the archive's resources (the value names of an animation) decode keys
// from a bit buffer, one bit per level from the root; writers emit each leaf's code as a bit field
// of its depth, the first decision from the root in bit 0 (set for the second child).
//
// The table is outside data: its count is checked against the bytes that remain before anything
// is taken. Counts are unsigned 32-bit; sums wrap as the tables' writer's do, so both sides build
// the same tree from the same table.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class BitBuffer;
class FileInterface;

class SymbolHuffmanTable {
public:
    struct Node {
        uint64_t mKey = 0;         // leaves only
        uint32_t mCount = 0;
        int mChild[2] = {-1, -1};  // inner nodes only: indices for bit 0 and bit 1
        // Leaves only: the decision at depth d in bit d (codes deeper than 64 keep the first 64).
        uint64_t mCode = 0;
        int mDepth = 0;
        bool IsLeaf() const { return mChild[0] < 0; }
    };

    SymbolHuffmanTable() = default;

    // Adds count occurrences of key: to its leaf, or as a new leaf at the end of the list. Call
    // Build afterwards.
    void AddCount(uint64_t key, uint32_t count);
    void AddKey(uint64_t key) { AddCount(key, 1); }
    // Joins the two nodes of least count (earlier queued first on ties; a joined node queues after
    // nodes of its count) until one root is left, and gives every leaf its code and depth.
    void Build();

    // The key of the leaf that the next bits of the buffer select, reading one bit per level (none
    // for a tree of one leaf). False with a console line when there is no tree or the bits run out.
    bool DecodeKey(BitBuffer& bits, uint64_t& key) const;

    // int32 count, then per leaf its 8-byte key and uint32 count; then Build. False with a console
    // line when the table runs past the end of the file (the tree is left empty).
    bool Read(FileInterface& file);
    // The leaf count, then each leaf's key and count in list order; false when a write falls short.
    bool Write(FileInterface& file) const;

    int GetLeafCount() const { return mLeafCount; }
    int GetRoot() const { return mRoot; }  // -1 when empty
    const Node& GetNode(int index) const { return mNodes[size_t(index)]; }
    // The leaf of the key, or null.
    const Node* FindKey(uint64_t key) const;
    void Clear();

private:
    int FindLeaf(uint64_t key) const;

    std::vector<Node> mNodes;  // leaves first, then inner nodes
    std::unordered_map<uint64_t, int> mLeafOfKey;
    int mLeafCount = 0;
    int mRoot = -1;
};
