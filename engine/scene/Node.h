#pragma once
// A place in the world: an agent's or a bone's transform relative to its parent, with the world
// transform cached and recomputed on the first read after a change above it. Nodes form trees
// through parent, first-child and sibling links (the newest child first). The links are not
// counted; Ptr<Node> references are, and the last one lets the node go back to the NodePool. A
// node also owns its agent's modules (ObjOwner).
//
// Writers of mLocalTransform call InvalidateWorldTransform afterwards; readers call
// GetWorldTransform. Main thread only.

#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "foundation/Transform.h"
#include "scene/ObjOwner.h"

#include <cstdint>

class Agent;
template <class T>
class DCArray;

class Node : public ObjOwner {
public:
    // mFlags bit: mGlobalTransform holds the world transform.
    static constexpr uint32_t kGlobalTransformValid = 0x1;

    // A new node from the pool, counted once; null when no memory is left for the pool to grow.
    static Ptr<Node> Create();
    // Lets go of the owned objects and of every link, so that no tree keeps a dead node.
    virtual ~Node();
    // Records go back to the pool they came from.
    static void operator delete(void* record);

    void SetAgent(Agent* agent) { mpAgent = agent; }
    Agent* GetAgent() const { return mpAgent; }

    const Transform& GetWorldTransform()
    {
        if (!(mFlags & kGlobalTransformValid))
            UpdateWorldTransform();
        return mGlobalTransform;
    }
    // Recomputes this node's world transform from its parent's, validating the parents first.
    void UpdateWorldTransform();
    // Marks the world transform of the node and of its subtree invalid; stops at invalid nodes,
    // whose descendants are never valid.
    void InvalidateWorldTransform();
    void SetLocalPosition(const Vector3& position);
    void SetLocalRotation(const Quaternion& rotation);

    // Becomes the parent's first child. With keepWorld the world place stays (the local transform
    // changes); without, the local transform stays and the node moves with its new parent. A null
    // parent, or one that is this node or lies below it, is refused with a console line: false.
    bool AttachTo(Node* parent, bool keepWorld);
    // Makes the node a root; with keepWorld at its world place. Nothing for a root.
    void DetachFromParent(bool keepWorld);
    // Turns the node (local rotation only) toward a world position.
    void FacePosition(const Vector3& position);

    // Depth first: this node, its subtree, then each later sibling and its subtree.
    Node* FindNodeByName(Symbol name);
    // Whether the node is met by the walk of FindNodeByName.
    bool ContainsNode(const Node* node) const;
    // False when node is this node or one of its ancestors.
    bool LacksAncestor(const Node* node) const;
    // Puts other between this node and its children: the children go below other, other below
    // this. Refused (false, with a console line) when other is this node, below it or above it.
    bool InsertBelow(Node* other);

    Symbol mName;
    uint32_t mFlags = 0;
    Transform mLocalTransform;
    Transform mGlobalTransform;
    int32_t mRefCount = 0;
    Agent* mpAgent = nullptr;  // not counted
    Node* mpParent = nullptr;
    Node* mpFirstChild = nullptr;
    Node* mpPrevSibling = nullptr;
    Node* mpNextSibling = nullptr;

private:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void ComputeFromParent();
    void Unlink();
};

// Appends every child of node to the end of list, first child first, along the sibling links.
void CollectChildNodes(Node* node, DCArray<Node*>& list);

// Counts a Ptr<Node>; at zero the node is deleted. A release that reaches a node already back in
// the pool (at shutdown, when the pool destroys nodes that modules still point at) changes nothing.
void PtrModifyRefCount(Node* node, int delta);
