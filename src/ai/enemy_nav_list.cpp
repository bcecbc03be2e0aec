#include "ai/enemy_nav_list.h"

namespace {
// Its destructor returns every node and then the sentinel at exit.
qel::LinkedList<Instance*> s_navigationList;
}  // namespace

qel::LinkedList<Instance*>& AI_GetNavigationList() { return s_navigationList; }

void AI_DestroyNavigationList() { s_navigationList.Clear(); }
