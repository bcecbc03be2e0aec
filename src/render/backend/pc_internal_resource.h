// Bases of the objects that own graphics-device objects (internal resources,
// re-made across device resets and re-creations) and of the data-backed render
// resources (external resources, on the render device's list). Internal
// resources may be made and freed on the game thread and on the submission job
// (joining and leaving the list is guarded); the list is walked only while the
// submission job is idle.
#pragma once
#include <cstdint>

namespace qel {

// Registers itself at the end of the device manager's list on construction
// and leaves it on destruction. A derived constructor calls CreateIfDeviceReady
// last. Construct only while the device manager exists.
class PCInternalResource {
public:
    PCInternalResource();
    virtual ~PCInternalResource();
    PCInternalResource(const PCInternalResource&) = delete;
    PCInternalResource& operator=(const PCInternalResource&) = delete;

    // Makes the device objects; false when they cannot be made.
    virtual bool OnCreateDevice() = 0;
    virtual void OnDestroyDevice() = 0;
    // Around a reset: by default the same as creation and destruction.
    virtual bool OnResetDevice() { return OnCreateDevice(); }
    virtual void OnLostDevice() { OnDestroyDevice(); }

    // Runs OnCreateDevice now when the device is ready and the manager is not
    // inside CreateAttachedResources (whose walk reaches this resource itself).
    void CreateIfDeviceReady();
    // For a resource that finds no device while making its objects: releases
    // the device with state -4.
    static void FailDevice();

    PCInternalResource* Previous() const { return m_prev; }
    PCInternalResource* Next() const { return m_next; }
    bool IsListed() const { return m_listed; }

private:
    friend class PCDeviceManager;
    PCInternalResource* m_prev = nullptr;
    PCInternalResource* m_next = nullptr;
    bool m_listed = false;
};

// Data-backed render resources: each has a run-wide unique, increasing
// identifier and sits on its render device's list (prepended) until destroyed.
class PCExternalResource {
public:
    // `list` is the head of the owning render device's list (may be null).
    explicit PCExternalResource(PCExternalResource** list);
    virtual ~PCExternalResource();
    PCExternalResource(const PCExternalResource&) = delete;
    PCExternalResource& operator=(const PCExternalResource&) = delete;

    uint32_t Identifier() const { return m_identifier; }
    PCExternalResource* Next() const { return m_next; }
    PCExternalResource* DeferredReleaseLink() const { return m_deferredNext; }
    void SetDeferredReleaseLink(PCExternalResource* next) { m_deferredNext = next; }

private:
    uint32_t m_identifier;
    PCExternalResource* m_next = nullptr;
    PCExternalResource* m_prev = nullptr;
    PCExternalResource** m_list = nullptr;
    PCExternalResource* m_deferredNext = nullptr;
};

// Root of the render resources handed to other subsystems. The resource
// section streams a resource's bytes in, then resolves it once its fixups are
// applied; the defaults suit resources that are not made from data.
class RenderResource {
public:
    virtual ~RenderResource() = default;
    // Gives the resource up; resources the submission job may still read
    // queue themselves for a later, safe deletion instead.
    virtual void Release() { delete this; }
    virtual uint32_t GetMemorySize() const { return 0; }
    // Consecutive chunks of the resource's bytes at `offset`.
    virtual void ReceiveData(const uint8_t*, uint32_t, uint32_t) {}
    // The streamed bytes, where fixups patch; null when none are kept.
    virtual uint8_t* GetData() { return nullptr; }
    // Every byte is in and every fixup applied.
    virtual void Resolve() {}
    // A load of the resource is started again; nothing needs it yet.
    virtual void OnRestart() {}
};

}  // namespace qel
