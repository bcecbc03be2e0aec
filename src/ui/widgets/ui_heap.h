// The UI heap: every widget, property object, timeline, animation, text
// renderer, string copy and list node of the user interface comes from the
// default allocator under the UI memory category. The allocator never returns
// null (the game heap ends the process when it runs out). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

void* UIHeap_Alloc(size_t size);
// Null is ignored.
void UIHeap_Free(void* block);

// A heap copy of text (null reads as ""), freed with UIHeap_Free.
char* UIHeap_CopyString(const char* text);

// The node pools of the UI's singly linked lists: the pointer-list nodes and
// the timelines' binding nodes. Each keeps a count of the nodes it holds out,
// for tests and leak checks.
enum class UINodePool : uint8_t { kPointerNodes, kTimelineNodes };
void* UIPool_Alloc(UINodePool pool, size_t size);
void UIPool_Free(UINodePool pool, void* node);
int64_t UIPool_LiveNodes(UINodePool pool);

// Base of the UI's heap objects: `new` and `delete` go to the UI heap, so a
// deleting destructor returns the memory there.
struct UIHeapObject {
    static void* operator new(size_t size) { return UIHeap_Alloc(size); }
    static void operator delete(void* block) { UIHeap_Free(block); }
};

}  // namespace qel
