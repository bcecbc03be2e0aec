// Binders between the online stand-in's records and a member function of the
// game. A binder registers with the client that is current when it registers
// (OnlineHub); the client runs it from RunCallbacks only, never from inside a
// call into the stand-in. A binder unregisters itself when destroyed; a
// client that goes first leaves its binders unregistered.
#pragma once
#include <cstdint>

#include "platform/online/online_records.h"

namespace stm {

class OnlineClient;

class CCallbackBase {
public:
    static constexpr uint8_t kFlagRegistered = 0x01;

    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
    virtual ~CCallbackBase() = default;

    // A call result's record, with the I/O-failure flag and the call's handle.
    virtual void Run(void* record, bool ioFailure, CallHandle handle) = 0;
    // A callback's record.
    virtual void Run(void* record) = 0;
    virtual int32_t GetCallbackSizeBytes() const = 0;
    // The handle a call result waits for (0: none, and always 0 for callbacks).
    virtual CallHandle PendingHandle() const { return kInvalidCallHandle; }

    int32_t CallbackId() const { return m_callbackId; }
    bool IsRegistered() const { return (m_flags & kFlagRegistered) != 0; }

protected:
    // Registers with the current client; stays unregistered when there is none.
    void Attach();
    void Detach();

    uint8_t m_flags = 0;
    int32_t m_callbackId = 0;

private:
    friend class OnlineClient;
    OnlineClient* m_client = nullptr;
};

// Runs `target->*handler` with each record of P's id.
template <class T, class P>
class CCallback final : public CCallbackBase {
public:
    using Handler = void (T::*)(P*);

    // Built unregistered and without a handler.
    CCallback() { m_callbackId = P::kCallbackId; }
    CCallback(T* target, Handler handler) : CCallback() { Register(target, handler); }
    ~CCallback() override { Unregister(); }

    // Unregisters first when registered.
    void Register(T* target, Handler handler) {
        Unregister();
        m_target = target;
        m_handler = handler;
        Attach();
    }
    void Unregister() {
        if (IsRegistered()) Detach();
    }

    void Run(void* record) override {
        if (m_target != nullptr && m_handler != nullptr) (m_target->*m_handler)(static_cast<P*>(record));
    }
    void Run(void* record, bool, CallHandle) override { Run(record); }
    int32_t GetCallbackSizeBytes() const override { return static_cast<int32_t>(sizeof(P)); }

private:
    T* m_target = nullptr;
    Handler m_handler = nullptr;
};

// Runs `target->*handler` once, with the result of the call whose handle it
// was set to.
template <class T, class P>
class CCallResult final : public CCallbackBase {
public:
    using Handler = void (T::*)(P*, bool ioFailure);

    CCallResult() { m_callbackId = P::kCallbackId; }
    ~CCallResult() override { Cancel(); }

    // Forgets the previous handle; a handle of 0 (a call that failed to start)
    // is not registered.
    void Set(CallHandle handle, T* target, Handler handler) {
        Cancel();
        if (handle == kInvalidCallHandle) return;
        m_handle = handle;
        m_target = target;
        m_handler = handler;
        Attach();
    }
    bool IsActive() const { return m_handle != kInvalidCallHandle; }
    void Cancel() {
        if (IsRegistered()) Detach();
        m_handle = kInvalidCallHandle;
    }

    // Only the awaited handle runs the handler, and clears it first.
    void Run(void* record, bool ioFailure, CallHandle handle) override {
        if (handle == kInvalidCallHandle || handle != m_handle) return;
        Cancel();
        if (m_target != nullptr && m_handler != nullptr) (m_target->*m_handler)(static_cast<P*>(record), ioFailure);
    }
    void Run(void* record) override { Run(record, false, m_handle); }
    int32_t GetCallbackSizeBytes() const override { return static_cast<int32_t>(sizeof(P)); }
    CallHandle PendingHandle() const override { return m_handle; }

private:
    CallHandle m_handle = kInvalidCallHandle;
    T* m_target = nullptr;
    Handler m_handler = nullptr;
};

}  // namespace stm
