// The camera manager's interface: what the players, the state control, the
// object families, scripts and the render layer ask of a player's cameras.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class ICamera;
struct ActiveTrigger;
struct CameraRequest;
struct Instance;
struct MarkupItem;
struct StreamUnit;

class ICameraManager {
public:
    virtual ~ICameraManager() = default;
    // ---- What the cameras read of the requests in force ----
    virtual bool IsCameraHeld() const = 0;
    virtual int32_t GetAppliedRequest() const = 0;
    virtual int32_t GetActiveTriggerCount() const = 0;
    // Null when index >= the count.
    virtual const ActiveTrigger* GetActiveTrigger(int32_t index) const = 0;
    virtual const CameraRequest* GetExplicitRequest() const = 0;
    virtual bool IsRequestPinned() const = 0;
    virtual MarkupItem* GetCameraMarkup() const = 0;
    // ---- State and the frame ----
    // Timer, triggers, markup item, lock, pinned and hold flags, flags word and
    // explicit request cleared; player mode 11 without a blend; the current
    // camera's Reset.
    virtual void ResetState() = 0;
    // Player mode 11 without a blend through the requests; the current camera's Reset.
    virtual void Reset() = 0;
    virtual void Update() = 0;
    // ---- Settings by data id ----
    virtual void ClearModeSettings(int32_t mode) = 0;
    virtual void ApplyCameraSettings(int32_t id) = 0;
    virtual void ClearCameraSettings(int32_t id) = 0;
    // ---- Requests and switches ----
    virtual void HandleRequest(int32_t code) = 0;
    virtual void SetPlayerCameraAngleTargets(const void* yawRecord, const void* pitchRecord) = 0;
    virtual void ActivateMode(int32_t mode) = 0;
    virtual void BlendToMode(int32_t mode) = 0;
    virtual bool ShiftCameraWithUnit(StreamUnit* unit, const qel::Vector3& delta) = 0;
    virtual bool ShiftCameraWithInstance(Instance* instance, const qel::Vector3& delta) = 0;
    virtual void SetPlayerInstance(Instance* instance) = 0;
    virtual void ReturnToGameCamera() = 0;
    virtual void RequestMode(int32_t mode) = 0;
    virtual void AddActiveTrigger(Instance* instance) = 0;
    virtual void RemoveActiveTrigger(Instance* instance) = 0;
    virtual void ActivateModelViewCamera(Instance* instance) = 0;
    virtual void RestorePlayerMode() = 0;
    virtual void ActivateCinematicCamera(int32_t value) = 0;
    virtual void DeactivateCinematicCamera() = 0;
    virtual void ActivateObjectDebugCamera() = 0;
    // ---- The flags word: bit 2 (no reader), bit 0 (under-water view), bit 1 (aim effect) ----
    virtual void SetFlag2() = 0;
    virtual void ClearFlag2() = 0;
    virtual bool TestFlag2() const = 0;
    virtual void SetUnderWaterFlag() = 0;
    virtual void ClearUnderWaterFlag() = 0;
    virtual bool IsCameraUnderWater() const = 0;
    virtual void SetAimEffectFlag() = 0;
    virtual void ClearAimEffectFlag() = 0;
    virtual bool IsAimEffectFlag() const = 0;
    // ---- The player camera's antics and the explicit request ----
    virtual void RequestPlayerCameraAntic(int32_t id) = 0;
    virtual void EndPlayerCameraAntic() = 0;
    // `embedded`: the request the script record carries (null when it has no
    // data); else the instance's object data's.
    virtual void SetExplicitRequest(Instance* instance, const CameraRequest* embedded) = 0;
    virtual void ClearExplicitRequest() = 0;
    // ---- What is current ----
    virtual bool IsCombatLayer() const = 0;
    virtual bool IsFreeCameraActive() const = 0;
    virtual bool IsModelViewActive() const = 0;
    virtual bool IsCinematicActive() const = 0;
    virtual bool IsTransitionActive() const = 0;
    virtual bool IsDebugViewActive() const = 0;
    virtual bool IsObjectDebugActive() const = 0;
    virtual bool IsCheatCameraActive() const = 0;
    virtual ICamera* GetCurrentCamera() const = 0;
    // The mode table's camera; null for modes 0-2 and outside the table.
    virtual ICamera* GetCamera(int32_t mode) const = 0;
    // Kept only while the lock flag is set; null otherwise.
    virtual void SetOverrideCamera(ICamera* camera) = 0;
    // The override camera's mode, 0 when there is none.
    virtual int32_t GetOverrideMode() const = 0;
};
