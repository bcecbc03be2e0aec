// What a scene draws: drawables in lists whose nodes live in the frame heap.
// Lists are filled by the game thread while a frame is built and sorted and
// drawn by the submission job after it; nothing is freed node by node.
#pragma once
#include <cstdint>

#include "render/backend/frame_heap.h"

namespace qel {

// The base of everything a draw list holds.
class RenderDrawable {
public:
    virtual ~RenderDrawable() = default;
    // Draws for one pass. `previous` is the drawable drawn just before when it
    // is of the same class, else null, so state it already set can be kept.
    virtual void Draw(uint32_t passMask, RenderDrawable* previous) = 0;
    // True when this one should be drawn before `other` (always of the same class).
    virtual bool Compare(uint32_t passMask, const RenderDrawable* other) const = 0;

    float sortDepth = 0.0f;  // larger is farther
    int32_t sortOrder = 0;
};

struct DrawListNode {
    DrawListNode* next;
    RenderDrawable* drawable;
};

class DrawList {
public:
    // Nodes come from `heap`; null makes every add fail.
    void Init(FrameHeap* heap);
    // Puts the drawable first (the list runs newest first until sorted). False,
    // and nothing listed, when the frame heap is full. Inline: a model files
    // several drawables per group.
    bool Add(RenderDrawable* drawable) {
        if (!m_heap) return false;
        auto* node = static_cast<DrawListNode*>(m_heap->Alloc(sizeof(DrawListNode)));
        return node && AddNode(node, drawable);
    }
    // Add with a node the caller took from this frame's heap (a drawer that
    // files many drawables takes their nodes in one block). False, and
    // nothing listed, without a heap, as for Add.
    bool AddNode(DrawListNode* node, RenderDrawable* drawable) {
        if (!m_heap) return false;
        node->next = m_first;
        node->drawable = drawable;
        m_first = node;
        if (!m_last) m_last = node;
        ++m_count;
        return true;
    }
    // Appends at the end, keeping the order of adding.
    bool Append(RenderDrawable* drawable);
    // Moves every node of `source` to the end of this list; `source` is left empty.
    void Splice(DrawList& source);
    // Groups by class (by the class's identity) and orders each class by Compare.
    void SortByClass(uint32_t passMask);
    // Larger depth first; equal depths keep the smaller sort order first.
    void SortByDepth();
    // Draws every drawable in order with `passMask`.
    void DrawAll(uint32_t passMask);

    bool Empty() const { return m_count == 0; }
    int32_t Count() const { return m_count; }
    DrawListNode* First() const { return m_first; }
    DrawListNode* Last() const { return m_last; }

private:
    FrameHeap* m_heap = nullptr;
    DrawListNode* m_first = nullptr;
    DrawListNode* m_last = nullptr;
    int32_t m_count = 0;
};

// Whether two drawables are of one class.
bool SameDrawableClass(const RenderDrawable* a, const RenderDrawable* b);
// The order of classes in a sorted list: true when `a`'s class goes first.
bool DrawableClassBefore(const RenderDrawable* a, const RenderDrawable* b);

}  // namespace qel
