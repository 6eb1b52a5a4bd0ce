/*
 * Keeps trees of transforms whose world values are computed only when read. A change to a local
 * transform or a link clears the valid flag down the subtree, and the next read recomputes from
 * the nearest valid ancestor downwards. Both directions rest on one rule: a node with a valid
 * world transform has only valid ancestors. Tree edits go through AttachTo and DetachFromParent,
 * which share Unlink and invalidate after relinking. Storage comes from NodePool and returns there
 * when the reference count reaches zero; the tree links hold no references.
 */
#include "scene/Node.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DCArray.h"
#include "scene/NodePool.h"

#include <new>
#include <vector>

Ptr<Node> Node::Create()
{
    // Makes the pool on demand, so a node can be had even if start-up has not created one.
    if (NodePool::Get() == nullptr && !NodePool::Create())
        return nullptr;
    void* storage = NodePool::Get()->Take();
    if (storage == nullptr)
        return nullptr;
    // The count starts at 0 in the new node, and the Ptr made here raises it to 1.
    return Ptr<Node>(new (storage) Node());
}

Node::~Node()
{
    // Cleared before the modules go, so a module destructor that asks this node for its agent gets
    // null.
    mpAgent = nullptr;
    // Done while the links are still whole. The ObjOwner destructor calls it again later and finds
    // the list empty.
    DeleteAllObjData();
    // Whoever lets the last reference go should have detached the node; a tree must never keep a
    // record that the pool hands out again.
    while (mpFirstChild != nullptr)
        mpFirstChild->DetachFromParent(true);
    Unlink();
}

void Node::operator delete(void* record)
{
    if (NodePool* pool = NodePool::Get())
        pool->Free(record);
}

void PtrModifyRefCount(Node* node, int delta)
{
    // The test reads the guard word in front of the node, so the pointer must come from the pool
    // and its block must still exist.
    if (NodePool::IsFree(node))
        return;
    node->mRefCount += delta;
    if (node->mRefCount == 0)
        delete node;
}

void Node::ComputeFromParent()
{
    if (mpParent != nullptr) {
        const Transform& parent = mpParent->mGlobalTransform;
        // Needs a valid parent. With an unrotated parent at (10,0,0) and a local position of
        // (0,0,5), the world position becomes (10,0,5).
        mGlobalTransform.mRot = parent.mRot * mLocalTransform.mRot;
        mGlobalTransform.mTrans = parent.mTrans + parent.mRot * mLocalTransform.mTrans;
    } else {
        mGlobalTransform = mLocalTransform;
    }
    mFlags |= kGlobalTransformValid;
}

void Node::UpdateWorldTransform()
{
    // The invalid ancestors, nearest first; computed from the top down. Kept between calls so that
    // deep chains cost no allocation after the first.
    static std::vector<Node*> sChain;
    sChain.clear();
    // If A is the parent of B and B of C, and both A and B are invalid, a read of C collects B, A
    // and then computes A, B and lastly C.
    for (Node* p = mpParent; p != nullptr && !(p->mFlags & kGlobalTransformValid); p = p->mpParent)
        sChain.push_back(p);
    for (auto it = sChain.rbegin(); it != sChain.rend(); ++it)
        (*it)->ComputeFromParent();
    ComputeFromParent();
}

void Node::InvalidateWorldTransform()
{
    // May stop here because nothing below an invalid node is valid; setting the flag on a node
    // before its ancestors are valid would leave stale transforms behind.
    if (!(mFlags & kGlobalTransformValid))
        return;
    mFlags &= ~kGlobalTransformValid;
    // Pre-order over the subtree through the links, skipping subtrees that are already invalid.
    Node* node = mpFirstChild;
    while (node != nullptr) {
        if ((node->mFlags & kGlobalTransformValid) && node->mpFirstChild != nullptr) {
            node->mFlags &= ~kGlobalTransformValid;
            node = node->mpFirstChild;
            continue;
        }
        node->mFlags &= ~kGlobalTransformValid;
        // Climbs to the nearest node with a later sibling. Stopping at this node keeps its own
        // siblings out of the walk.
        while (node != this && node->mpNextSibling == nullptr)
            node = node->mpParent;
        node = node != this ? node->mpNextSibling : nullptr;
    }
}

void Node::SetLocalPosition(const Vector3& position)
{
    mLocalTransform.mTrans = position;
    InvalidateWorldTransform();
}

void Node::SetLocalRotation(const Quaternion& rotation)
{
    mLocalTransform.mRot = rotation;
    InvalidateWorldTransform();
}

void Node::Unlink()
{
    // Leaves the children and the valid flag alone; a caller that keeps the node in use must
    // invalidate it afterwards.
    if (mpParent == nullptr)
        return;
    if (mpPrevSibling != nullptr)
        mpPrevSibling->mpNextSibling = mpNextSibling;
    else
        mpParent->mpFirstChild = mpNextSibling;
    if (mpNextSibling != nullptr)
        mpNextSibling->mpPrevSibling = mpPrevSibling;
    mpPrevSibling = nullptr;
    mpNextSibling = nullptr;
    mpParent = nullptr;
}

void Node::DetachFromParent(bool keepWorld)
{
    if (mpParent == nullptr)
        return;
    // Read before Unlink, since computing it may need the parent.
    Transform world;
    if (keepWorld)
        world = GetWorldTransform();
    Unlink();
    InvalidateWorldTransform();
    if (keepWorld) {
        // For a root the local transform is the world transform.
        mLocalTransform = world;
        InvalidateWorldTransform();
    }
}

bool Node::AttachTo(Node* parent, bool keepWorld)
{
    if (parent == nullptr) {
        ConsoleLine(0, nullptr) << "Node::AttachTo: no node to attach to";
        return false;
    }
    if (!parent->LacksAncestor(this)) {
        ConsoleLine(0, nullptr) << "Node::AttachTo: a node cannot be attached below itself";
        return false;
    }
    // With keepWorld this has already turned the local transform into the world one, so the read
    // below still gives the old place. A node attached again to its present parent moves to the
    // front of the children.
    if (mpParent != nullptr)
        DetachFromParent(keepWorld);
    Transform world;
    if (keepWorld)
        world = GetWorldTransform();

    mpParent = parent;
    mpPrevSibling = nullptr;
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling != nullptr)
        mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
    InvalidateWorldTransform();

    if (keepWorld) {
        const Transform& w = parent->GetWorldTransform();
        // The conjugate is the inverse only for a unit quaternion, so rotations must stay
        // normalised. With an unrotated parent at (10,0,0), a node at world (12,0,0) gets the
        // local position (2,0,0).
        const Quaternion inverse = w.mRot.Conjugate();
        mLocalTransform.mTrans = inverse * (world.mTrans - w.mTrans);
        mLocalTransform.mRot = inverse * world.mRot;
        InvalidateWorldTransform();
    }
    return true;
}

void Node::FacePosition(const Vector3& position)
{
    Vector3 target = position;
    // The local rotation is relative to the parent, so the target is first brought into the
    // parent's space.
    if (mpParent != nullptr) {
        const Transform& w = mpParent->GetWorldTransform();
        target = w.mRot.Conjugate() * (position - w.mTrans);
    }
    Vector3 direction = target - mLocalTransform.mTrans;
    const float length = direction.Length();
    // A target at the node's own place has length 0; the division is skipped and the vector goes
    // on unscaled.
    if (length >= 1e-20f)
        direction *= 1.0f / length;
    Quaternion rotation;
    rotation.SetFromDirection(direction);
    mLocalTransform.mRot = rotation;
    InvalidateWorldTransform();
}

namespace {

// The walk of FindNodeByName: pre-order from start over start's subtree, then over each later
// sibling's, never above start's parent. Iterative, so neither depth nor width reaches the stack.
template <class Visit>
Node* Walk(Node* start, Visit visit)
{
    // For a root this is null, which the climb below reaches after the last top-level node.
    Node* const top = start->mpParent;
    Node* node = start;
    while (node != nullptr) {
        if (visit(node))
            return node;
        if (node->mpFirstChild != nullptr) {
            node = node->mpFirstChild;
            continue;
        }
        while (node->mpNextSibling == nullptr) {
            node = node->mpParent;
            if (node == top)
                return nullptr;
        }
        node = node->mpNextSibling;
    }
    return nullptr;
}

} // namespace

Node* Node::FindNodeByName(Symbol name)
{
    return Walk(this, [name](Node* node) { return node->mName == name; });
}

bool Node::ContainsNode(const Node* node) const
{
    // Also true for nodes under later siblings of this one; LacksAncestor is the test for strict
    // descent.
    return node != nullptr && Walk(const_cast<Node*>(this), [node](Node* n) { return n == node; }) != nullptr;
}

bool Node::LacksAncestor(const Node* node) const
{
    for (const Node* n = this; n != nullptr; n = n->mpParent) {
        if (n == node)
            return false;
    }
    return true;
}

bool Node::InsertBelow(Node* other)
{
    // Moving the children below a node of this subtree, or this node below one above it, would
    // close a loop.
    if (other == nullptr || !other->LacksAncestor(this) || !LacksAncestor(other)) {
        ConsoleLine(0, nullptr) << "Node::InsertBelow: the node to insert lies on this node's own branch";
        return false;
    }
    // Ends because the checks above rule out a refusal by AttachTo. Each child goes to the front,
    // so A, B, C arrive as C, B, A ahead of the children other already had.
    while (mpFirstChild != nullptr)
        mpFirstChild->AttachTo(other, false);
    return other->AttachTo(this, false);
}

void CollectChildNodes(Node* node, DCArray<Node*>& list)
{
    if (node == nullptr)
        return;
    for (Node* child = node->mpFirstChild; child != nullptr; child = child->mpNextSibling)
        list.AppendElement(child);
}
