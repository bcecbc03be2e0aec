// The camera manager's request codes and the camera requests in force.
#include "camera/camera_manager.h"

#include "instance/instance.h"

bool CAMERA_IsValidRequest(const CameraRequest* request);

const CameraRequest* CameraManager::FirstValidRequest() const {
    if (CAMERA_IsValidRequest(m_explicitRequest)) return m_explicitRequest;
    for (int32_t i = 0; i < m_triggerCount; ++i)
        if (CAMERA_IsValidRequest(&m_triggers[i].request)) return &m_triggers[i].request;
    return nullptr;
}

void CameraManager::HandleRequest(int32_t code) {
    if (code == m_requestedCode) return;
    m_requestTimer = -1.0f;
    m_requestedCode = code;
}

void CameraManager::UpdateRequestCode(float dt) {
    if (m_requestedCode == m_appliedCode) {
        m_codeAge += dt;
        return;
    }
    if (PlayerCameraActive())
        m_game.SetSituation(m_requestedCode);
    else if (CombatCameraActive())
        m_combat.SetSituation(m_requestedCode);
    m_codeAge = 0.0f;
    m_appliedCode = m_requestedCode;
}

void CameraManager::HandleCameraRequest(const CameraRequest*) {}
void CameraManager::ProcessCameraRequests() {}
void CameraManager::DropDeadTriggers() {}
void CameraManager::UpdateCameraMarkup() {}
void CameraManager::AddActiveTrigger(Instance*) {}
void CameraManager::RemoveActiveTrigger(Instance*) {}
void CameraManager::SetExplicitRequest(Instance*, const CameraRequest*) {}
void CameraManager::ClearExplicitRequest() {}
void CameraManager::LeaveRequest(const CameraRequest*) {}
void CameraManager::TellTriggerChange(Instance*, Instance*) {}
bool CameraManager::IsTriggerActive(const Instance*) const { return false; }
void CameraManager::RemoveTriggerAt(int32_t) {}

bool CAMERA_IsValidRequest(const CameraRequest* request) {
    if (request == nullptr) return false;
    if (request->kind == kCameraRequestDirect) return !request->mode.IsNull();
    return false;
}
