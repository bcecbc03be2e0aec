/*
 * Links nodes from the frame heap into a singly linked list, sorts it by relinking those nodes,
 * and walks it to draw. Init must come before the first add, since without a heap nothing is
 * listed. SortByClass brings drawables of one class together, which lets DrawAll hand a Draw its
 * predecessor; SortByDepth gives that grouping up for distance order. First, last and count
 * describe one chain and have to change together.
 */
#include "render/scene/draw_list.h"

#include <functional>
#include <typeinfo>

#include "render/backend/frame_heap.h"

namespace qel {

bool SameDrawableClass(const RenderDrawable* a, const RenderDrawable* b) { return typeid(*a) == typeid(*b); }

bool DrawableClassBefore(const RenderDrawable* a, const RenderDrawable* b) {
    // The order is that of the type_info addresses, so it can differ from run to run; it serves
    // for grouping. std::less gives a total order even for pointers to unrelated objects, which a
    // plain < does not promise.
    return std::less<const void*>()(&typeid(*a), &typeid(*b));
}

void DrawList::Init(FrameHeap* heap) {
    m_heap = heap;
    m_first = m_last = nullptr;
    m_count = 0;
}

bool DrawList::Append(RenderDrawable* drawable) {
    if (!m_heap) return false;
    auto* node = static_cast<DrawListNode*>(m_heap->Alloc(sizeof(DrawListNode)));
    if (!node) return false;
    node->next = nullptr;
    node->drawable = drawable;
    if (m_last) m_last->next = node;
    else m_first = node;
    m_last = node;
    ++m_count;
    return true;
}

void DrawList::Splice(DrawList& source) {
    // Splicing a list into itself would link its tail to its own head and leave a loop without an
    // end.
    if (&source == this || !source.m_first) return;
    if (m_last) m_last->next = source.m_first;
    else m_first = source.m_first;
    m_last = source.m_last;
    m_count += source.m_count;
    source.m_first = source.m_last = nullptr;
    source.m_count = 0;
}

namespace {

// Stable merge sort of a run of `n` nodes starting at `head`: the run splits
// into the largest power of two below n and the rest, the larger part first.
// `takeRight(left, right)` is true when the right node must be drawn first.
template <typename TakeRight>
DrawListNode* MergeSort(DrawListNode* head, int32_t n, const TakeRight& takeRight) {
    if (n <= 1) {
        if (head) head->next = nullptr;
        return head;
    }
    // For n = 6 this stops at 4, leaving runs of 4 and 2; for n = 8 it gives 4 and 4.
    int32_t firstCount = 1;
    while (firstCount * 2 < n) firstCount *= 2;
    DrawListNode* split = head;
    for (int32_t i = 1; i < firstCount; ++i) split = split->next;
    DrawListNode* second = split->next;
    split->next = nullptr;
    DrawListNode* a = MergeSort(head, firstCount, takeRight);
    DrawListNode* b = MergeSort(second, n - firstCount, takeRight);
    DrawListNode out{nullptr, nullptr};
    DrawListNode* tail = &out;
    while (a && b) {
        if (takeRight(a->drawable, b->drawable)) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    // What remains is already sorted and ends in null, so one link attaches it.
    tail->next = a ? a : b;
    return out.next;
}

}  // namespace

void DrawList::SortByClass(uint32_t passMask) {
    if (m_count < 2) return;
    m_first = MergeSort(m_first, m_count, [passMask](const RenderDrawable* l, const RenderDrawable* r) {
        if (!SameDrawableClass(l, r)) return DrawableClassBefore(r, l);
        // A drawable that answers true both ways (a scene) keeps its place.
        return !l->Compare(passMask, r) && r->Compare(passMask, l);
    });
    // The merge does not report which node came last, so the tail is found again for Append and
    // Splice.
    DrawListNode* last = m_first;
    while (last->next) last = last->next;
    m_last = last;
}

void DrawList::SortByDepth() {
    if (m_count < 2) return;
    m_first = MergeSort(m_first, m_count, [](const RenderDrawable* l, const RenderDrawable* r) {
        if (r->sortDepth != l->sortDepth) return r->sortDepth > l->sortDepth;
        return r->sortOrder < l->sortOrder;
    });
    DrawListNode* last = m_first;
    while (last->next) last = last->next;
    m_last = last;
}

void DrawList::DrawAll(uint32_t passMask) {
    RenderDrawable* previous = nullptr;
    for (DrawListNode* node = m_first; node; node = node->next) {
        RenderDrawable* d = node->drawable;
        d->Draw(passMask, previous && SameDrawableClass(previous, d) ? previous : nullptr);
        previous = d;
    }
}

}  // namespace qel
