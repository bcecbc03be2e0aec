// The process-wide list the enemy code and the navigation adapter keep their
// navigating instances in. Built before main and released at process exit.
// Main thread only.
#pragma once
#include "core/containers/linked_list.h"

struct Instance;

qel::LinkedList<Instance*>& AI_GetNavigationList();
// Shutdown: empties the list (its nodes go back; the instances are not
// touched). A second call does nothing.
void AI_DestroyNavigationList();
