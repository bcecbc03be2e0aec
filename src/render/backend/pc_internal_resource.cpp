/*
 * Keeps two kinds of object on lists: internal resources join and leave through the device
 * manager, while external ones link themselves into a doubly linked list whose head the caller
 * owns.
 */
#include "render/backend/pc_internal_resource.h"

#include <atomic>

#include "render/backend/pc_device_manager.h"

namespace qel {
namespace {
std::atomic<uint32_t> g_nextExternalId{0};
}

PCInternalResource::PCInternalResource() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->RegisterResource(this);
}

PCInternalResource::~PCInternalResource() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->UnregisterResource(this);
}

void PCInternalResource::CreateIfDeviceReady() {
    PCDeviceManager* dm = GetDeviceManager();
    if (dm && dm->State() == PCDeviceManager::kStateRunning && !dm->IsCreatingAttachedResources()) OnCreateDevice();
}

void PCInternalResource::FailDevice() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->ReleaseDevice(PCDeviceManager::kStateLostNotResettable);
}

PCExternalResource::PCExternalResource(PCExternalResource** list) : m_identifier(g_nextExternalId++), m_list(list) {
    if (!m_list) return;
    m_next = *m_list;
    if (m_next) m_next->m_prev = this;
    *m_list = this;
}

PCExternalResource::~PCExternalResource() {
    if (!m_list) return;
    // Without a predecessor, the head is rewritten only if it still names this object, so a head
    // that already points elsewhere stays as it is.
    if (m_prev) m_prev->m_next = m_next;
    else if (*m_list == this) *m_list = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

}  // namespace qel
