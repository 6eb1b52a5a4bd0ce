/*
 * Fits a set of points into at most 256 boxes and codes each point as a box number plus three
 * 8-bit offsets, and decodes such streams again. Pack runs the tree in a fixed order: Build
 * inserts the points, Reduce merges nodes, and Code numbers the remaining leaves. Nodes sit in one
 * growing vector and name each other by index, while two linked lists threaded through them keep
 * leaves and inner nodes apart; a leaf's place in its list becomes its cell number. The error
 * measure and the decoder share Quantize and Dequantize, so the reported displacement reflects the
 * real rounding.
 */
#include "render/buffers/VertexOctree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VertexOctree {

namespace {

// Points closer than this (squared, in metres) share a leaf and never split it.
constexpr float kCoincident = 9.999999e-9f;
// Points that floats cannot tell apart any more stop splitting here instead of descending forever.
constexpr int kMaxDepth = 48;

// A live node is in exactly one of the two lists, so a single pair of links is enough. Nodes
// merged away stay in the vector with mbAlive false, which keeps the other indices valid. An index
// of -1 means no node.
struct Node {
    Vector3 mMin;
    Vector3 mMax;
    bool mbLeaf = true;
    bool mbAlive = true;
    int32_t mParent = -1;
    int32_t mChildren[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // How far the worst point below this node would move if the node became a single cell. Reduce
    // fills it for inner nodes; leaves that were never inner keep 0.
    float mDisplacement = 0.0f;
    std::vector<int32_t> mPoints;
    // Links of the leaf list or the inner list, whichever the leaf flag names.
    int32_t mPrev = -1;
    int32_t mNext = -1;
};

struct NodeList {
    int32_t mCount = 0, mHead = -1, mTail = -1;
};

class Octree {
public:
    // Takes its own copy of the points because Build overwrites those that are not finite.
    explicit Octree(std::vector<Vector3> points) : mPoints(std::move(points)) {}

    void Build();
    // Merges until at most 256 leaves remain; returns the largest distance between a point and
    // its decoded place in its leaf.
    float Reduce();
    void Code(Result& result) const;

private:
    void Append(NodeList& list, int32_t node);
    void Unlink(NodeList& list, int32_t node);
    int32_t MakeLeaf(const Vector3& lo, const Vector3& hi, int32_t parent);
    void Insert(int32_t node, int32_t point, int depth);
    void Gather(int32_t node, std::vector<int32_t>& into);
    void Merge(int32_t node);
    float ErrorIn(const Vector3& p, const Node& box) const;

    // Stays in vertex order: a point's index here is also its index in the coded words.
    std::vector<Vector3> mPoints;
    std::vector<Node> mNodes;
    NodeList mLeaves;
    NodeList mInner;
};

// The node must be in no list, since its links are overwritten. Adding at the tail matters because
// Code numbers cells in list order.
void Octree::Append(NodeList& list, int32_t node)
{
    Node& n = mNodes[size_t(node)];
    n.mPrev = list.mTail;
    n.mNext = -1;
    if (list.mTail >= 0)
        mNodes[size_t(list.mTail)].mNext = node;
    else
        list.mHead = node;
    list.mTail = node;
    ++list.mCount;
}

// The list passed must be the one that holds the node, because its head, tail and count are
// adjusted here.
void Octree::Unlink(NodeList& list, int32_t node)
{
    Node& n = mNodes[size_t(node)];
    if (n.mPrev >= 0)
        mNodes[size_t(n.mPrev)].mNext = n.mNext;
    else
        list.mHead = n.mNext;
    if (n.mNext >= 0)
        mNodes[size_t(n.mNext)].mPrev = n.mPrev;
    else
        list.mTail = n.mPrev;
    n.mPrev = n.mNext = -1;
    --list.mCount;
}

int32_t Octree::MakeLeaf(const Vector3& lo, const Vector3& hi, int32_t parent)
{
    Node node;
    node.mMin = lo;
    node.mMax = hi;
    node.mParent = parent;
    mNodes.push_back(std::move(node));
    const int32_t index = int32_t(mNodes.size() - 1);
    Append(mLeaves, index);
    return index;
}

// Left squared so that Insert can compare it with the squared threshold; ErrorIn takes the root.
float DistanceSq(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Walks down from the given node until a leaf accepts the point, and calls itself only when a leaf
// has to be split. The depth must match the node, or the depth limit would no longer bound the
// descent.
void Octree::Insert(int32_t node, int32_t point, int depth)
{
    const Vector3 p = mPoints[size_t(point)];
    for (;;) {
        Node& n = mNodes[size_t(node)];
        // Only the leaf's first point is compared. Points 0.00005 apart give 2.5e-9 and share the
        // leaf; points 0.001 apart give 1e-6 and split it. At the depth limit a leaf accepts
        // whatever arrives.
        if (n.mbLeaf && (n.mPoints.empty() || depth >= kMaxDepth ||
                         DistanceSq(mPoints[size_t(n.mPoints.front())], p) < kCoincident)) {
            n.mPoints.push_back(point);
            return;
        }
        const Vector3 c = (n.mMin + n.mMax) * 0.5f;
        // A set bit means the lower half of that axis, and a point on the centre plane counts as
        // lower. In a box from 0 to 8 the centre is 4, so (4,5,1) gets 4 + 0 + 1 = octant 5, whose
        // box runs from (0,4,0) to (4,8,4).
        const int octant = (p.x <= c.x ? 4 : 0) + (p.y <= c.y ? 2 : 0) + (p.z <= c.z ? 1 : 0);
        int32_t child = n.mChildren[octant];
        std::vector<int32_t> held;
        if (child < 0) {
            const Vector3 corner((octant & 4) ? n.mMin.x : n.mMax.x, (octant & 2) ? n.mMin.y : n.mMax.y,
                                 (octant & 1) ? n.mMin.z : n.mMax.z);
            const Vector3 lo(std::min(c.x, corner.x), std::min(c.y, corner.y), std::min(c.z, corner.z));
            const Vector3 hi(std::max(c.x, corner.x), std::max(c.y, corner.y), std::max(c.z, corner.z));
            child = MakeLeaf(lo, hi, node);  // may move the nodes: n is not used past here
            Node& parent = mNodes[size_t(node)];
            parent.mChildren[octant] = child;
            if (parent.mbLeaf) {
                parent.mbLeaf = false;
                Unlink(mLeaves, node);
                Append(mInner, node);
                held.swap(parent.mPoints);
            }
        }
        // Points are held only when this node has just stopped being a leaf. The new point enters
        // the fresh child first; the old ones are then inserted again from this node, so they may
        // land in another octant or split that child further.
        if (!held.empty()) {
            Insert(child, point, depth + 1);
            for (int32_t h : held)
                Insert(node, h, depth);
            return;
        }
        node = child;
        ++depth;
    }
}

void Octree::Build()
{
    // The box covers finite points only, and it must be complete before the second loop replaces
    // the others with lo. If no point is finite, all of them take lo's default value.
    Vector3 lo, hi;
    bool any = false;
    for (const Vector3& p : mPoints) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        if (!any) {
            lo = hi = p;
            any = true;
            continue;
        }
        lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // A point without a place in space is coded at the box's corner.
    for (Vector3& p : mPoints) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            p = lo;
    }
    // The root has to be node 0, where the insertions below start. Its parent of -1 ends the
    // upward walk in Reduce.
    MakeLeaf(lo, hi, -1);
    for (int32_t i = 0; i < int32_t(mPoints.size()); ++i)
        Insert(0, i, 0);
}

// The distance p would move if coded in this box. Quantize rounds down, so in a box from 0 to 255
// a coordinate of 10.9 comes back as about 10, an error of 0.9 on that axis.
float Octree::ErrorIn(const Vector3& p, const Node& box) const
{
    const Vector3 back(Dequantize(Quantize(p.x, box.mMin.x, box.mMax.x), box.mMin.x, box.mMax.x),
                       Dequantize(Quantize(p.y, box.mMin.y, box.mMax.y), box.mMin.y, box.mMax.y),
                       Dequantize(Quantize(p.z, box.mMin.z, box.mMax.z), box.mMin.z, box.mMax.z));
    return std::sqrt(DistanceSq(p, back));
}

// Empties each list as it collects it, so that a point never belongs to two nodes.
void Octree::Gather(int32_t node, std::vector<int32_t>& into)
{
    Node& n = mNodes[size_t(node)];
    into.insert(into.end(), n.mPoints.begin(), n.mPoints.end());
    n.mPoints.clear();
    for (int32_t child : n.mChildren) {
        if (child >= 0)
            Gather(child, into);
    }
}

// Collapses an inner node into a leaf holding all the points below it. If five leaves lie below,
// the leaf count falls by four, so 260 becomes 256.
void Octree::Merge(int32_t node)
{
    std::vector<int32_t> points;
    Gather(node, points);
    // Every descendant leaves its list and is gone.
    std::vector<int32_t> stack(std::begin(mNodes[size_t(node)].mChildren), std::end(mNodes[size_t(node)].mChildren));
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0)
            continue;
        Node& d = mNodes[size_t(index)];
        // The leaf flag tells which list holds the node. A descendant merged earlier is now a leaf
        // without children, so nodes already dead are not reached and unlinked twice.
        Unlink(d.mbLeaf ? mLeaves : mInner, index);
        d.mbAlive = false;
        stack.insert(stack.end(), std::begin(d.mChildren), std::end(d.mChildren));
    }
    Node& n = mNodes[size_t(node)];
    std::fill(std::begin(n.mChildren), std::end(n.mChildren), -1);
    n.mPoints = std::move(points);
    n.mbLeaf = true;
    Unlink(mInner, node);
    Append(mLeaves, node);
}

float Octree::Reduce()
{
    // Each point raises the displacement of every inner node above it.
    for (int32_t leaf = mLeaves.mHead; leaf >= 0; leaf = mNodes[size_t(leaf)].mNext) {
        for (int32_t point : mNodes[size_t(leaf)].mPoints) {
            const Vector3& p = mPoints[size_t(point)];
            // Starts at the leaf's parent, so a leaf's own rounding is not recorded here; the last
            // loop of this method measures it.
            for (int32_t a = mNodes[size_t(leaf)].mParent; a >= 0; a = mNodes[size_t(a)].mParent) {
                Node& ancestor = mNodes[size_t(a)];
                ancestor.mDisplacement = std::max(ancestor.mDisplacement, ErrorIn(p, ancestor));
            }
        }
    }
    // Displacements never change while merging, so the cheapest-first order is fixed: the inner
    // list's order breaks ties.
    std::vector<int32_t> order;
    order.reserve(size_t(mInner.mCount));
    for (int32_t inner = mInner.mHead; inner >= 0; inner = mNodes[size_t(inner)].mNext)
        order.push_back(inner);
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        return mNodes[size_t(a)].mDisplacement < mNodes[size_t(b)].mDisplacement;
    });
    float displacement = 0.0f;
    for (int32_t node : order) {
        // Tested before each merge, so a tree that already fits is left alone. If every merge were
        // needed, the root would end as the single leaf, so the limit is always reached.
        if (mLeaves.mCount <= kMaxCells)
            break;
        // An ancestor can sort ahead of its descendants and take them with it; those are skipped
        // when their turn comes.
        if (!mNodes[size_t(node)].mbAlive)
            continue;
        Merge(node);
        displacement = std::max(displacement, mNodes[size_t(node)].mDisplacement);
    }
    // Leaves that never merged round their points too, and a shallow one may round them further
    // than any merge did: the error reported is the largest of all.
    for (int32_t leaf = mLeaves.mHead; leaf >= 0; leaf = mNodes[size_t(leaf)].mNext) {
        for (int32_t point : mNodes[size_t(leaf)].mPoints)
            displacement = std::max(displacement, ErrorIn(mPoints[size_t(point)], mNodes[size_t(leaf)]));
    }
    return displacement;
}

void Octree::Code(Result& result) const
{
    result.mCells.clear();
    result.mWords.assign(mPoints.size(), 0u);
    uint32_t cell = 0;
    for (int32_t leaf = mLeaves.mHead; leaf >= 0 && cell < uint32_t(kMaxCells); leaf = mNodes[size_t(leaf)].mNext) {
        const Node& n = mNodes[size_t(leaf)];
        result.mCells.push_back(Cell{n.mMin, n.mMax});
        for (int32_t point : n.mPoints) {
            const Vector3& p = mPoints[size_t(point)];
            // Cell 3 with codes x 10, y 20 and z 30 gives 0x031E140A.
            result.mWords[size_t(point)] = (cell << 24) | (uint32_t(Quantize(p.z, n.mMin.z, n.mMax.z)) << 16) |
                                           (uint32_t(Quantize(p.y, n.mMin.y, n.mMax.y)) << 8) |
                                           uint32_t(Quantize(p.x, n.mMin.x, n.mMax.x));
        }
        ++cell;
    }
}

// Writes the lowest byte first whatever the host's byte order: 1.0f, or 0x3F800000, becomes 00 00
// 80 3F. GetFloat reverses it.
void PutFloat(uint8_t* to, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        to[i] = uint8_t(bits >> (8 * i));
}

float GetFloat(const uint8_t* from)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(from[i]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

uint8_t Quantize(float value, float lo, float hi)
{
    const float span = hi - lo;
    // Written as a negation so that a NaN span also returns 0, along with empty and reversed ones.
    if (!(span > 0.0f))
        return 0;
    const float f = std::clamp((value - lo) / span, 0.0f, 1.0f);
    // Truncates instead of rounding: 5 in a range from 0 to 10 gives 127.5, stored as 127 and
    // decoded as about 4.98. The clamp keeps values outside the range within 0 to 255.
    return uint8_t(f * 255.0f);
}

float Dequantize(uint8_t code, float lo, float hi)
{
    return lo + (hi - lo) * float(code) / 255.0f;
}

// Ignores the cell number in the top byte; the caller must pass the cell it names.
Vector3 Decode(uint32_t word, const Cell& cell)
{
    return Vector3(Dequantize(uint8_t(word), cell.mMin.x, cell.mMax.x),
                   Dequantize(uint8_t(word >> 8), cell.mMin.y, cell.mMax.y),
                   Dequantize(uint8_t(word >> 16), cell.mMin.z, cell.mMax.z));
}

Result Pack(const Vector3* positions, int32_t count)
{
    Result result;
    // Null or empty input gives an empty result with a displacement of 0.
    if (positions == nullptr || count <= 0)
        return result;
    Octree tree(std::vector<Vector3>(positions, positions + count));
    tree.Build();
    result.mDisplacement = tree.Reduce();
    tree.Code(result);
    return result;
}

std::vector<uint8_t> Serialize(const Result& result)
{
    // The cell table has a fixed size however many cells are used, so 10 positions take 6144 + 40
    // = 6184 bytes.
    std::vector<uint8_t> bytes(size_t(kHeaderBytes) + 4 * result.mWords.size(), 0);
    for (size_t i = 0; i < result.mCells.size() && i < size_t(kMaxCells); ++i) {
        uint8_t* record = bytes.data() + i * kCellBytes;
        const Cell& c = result.mCells[i];
        const float values[6] = {c.mMin.x, c.mMin.y, c.mMin.z, c.mMax.x, c.mMax.y, c.mMax.z};
        for (int k = 0; k < 6; ++k)
            PutFloat(record + 4 * k, values[k]);
    }
    uint8_t* words = bytes.data() + kHeaderBytes;
    for (size_t i = 0; i < result.mWords.size(); ++i) {
        for (int b = 0; b < 4; ++b)
            words[4 * i + size_t(b)] = uint8_t(result.mWords[i] >> (8 * b));
    }
    return bytes;
}

bool Unpack(const uint8_t* data, int64_t size, int32_t count, std::vector<Vector3>& positions)
{
    // The sum is made in 64 bits so that a large count cannot wrap. Surplus bytes are accepted,
    // and positions is untouched on failure.
    if (data == nullptr || count < 0 || size < int64_t(kHeaderBytes) + 4 * int64_t(count))
        return false;
    Cell cells[kMaxCells];
    for (int i = 0; i < kMaxCells; ++i) {
        const uint8_t* record = data + i * kCellBytes;
        cells[i] = Cell{Vector3(GetFloat(record), GetFloat(record + 4), GetFloat(record + 8)),
                        Vector3(GetFloat(record + 12), GetFloat(record + 16), GetFloat(record + 20))};
    }
    positions.resize(size_t(count));
    const uint8_t* words = data + kHeaderBytes;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* w = words + 4 * size_t(i);
        const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
        // The top byte cannot exceed 255 and the table has 256 entries, so even a damaged word
        // names an entry that exists.
        positions[size_t(i)] = Decode(word, cells[word >> 24]);
    }
    return true;
}

}  // namespace VertexOctree
