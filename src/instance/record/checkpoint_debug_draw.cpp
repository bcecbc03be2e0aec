/*
 * Creates the one debug-draw holder on first request and frees its object and nodes again.
 * DestroyGlobal leaves the holder itself standing, so a later Get returns it with a null object.
 */
#include "instance/record/checkpoint_debug_draw.h"

namespace qel {

namespace {
DPCheckptsHolder* s_holder = nullptr;
}  // namespace

DP_Checkpts::DP_Checkpts() {
    ReleaseNodes();
    m_words[2] = 0;
}

DP_Checkpts::~DP_Checkpts() { ReleaseNodes(); }

void DP_Checkpts::ReleaseNodes() {
    if (m_nodes == nullptr) return;
    Node* node = m_nodes->next;
    // The list is circular, so the head marks the end and is deleted last.
    while (node != nullptr && node != m_nodes) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    delete m_nodes;
    m_nodes = nullptr;
}

void DP_Checkpts::DestroyGlobal() {
    if (s_holder == nullptr || s_holder->object == nullptr) return;
    delete s_holder->object;
    s_holder->object = nullptr;
}

DPCheckptsHolder* DPCheckptsHolder::Get() {
    if (s_holder == nullptr) {
        s_holder = new DPCheckptsHolder;
        s_holder->object = new DP_Checkpts;
    }
    return s_holder;
}

bool DPCheckptsHolder::Exists() { return s_holder != nullptr; }

}  // namespace qel
