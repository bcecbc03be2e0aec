// Reference-counted engine objects. The count is a signed 16-bit value; Release
// deletes the object through its virtual destructor when the count reaches 0.
// The object can be weakly referenced (WeakRef): its slot index lives in the
// WeakRefTarget base, and the slot is let go when the object dies.
//
// Objects live in the engine arena (operator new below), so that a data layout
// can refer to them through a Ref32. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/weak_ref.h"

namespace qel {

class RCObject : public WeakRefTarget {
public:
    RCObject() = default;
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;
    virtual ~RCObject() = default;

    // Drops one reference; at 0 the object deletes itself. Subclasses may
    // replace what happens at 0 (they must still end in deleting the object).
    virtual void Release();

    // Adds one reference. A count past 32,767 cannot be held and is fatal.
    void AddRef();
    int16_t GetRefCount() const { return m_refCount; }

    static void* operator new(size_t size);
    static void operator delete(void* block);

protected:
    // For Release overrides that decide themselves when to delete.
    void DropRef() { --m_refCount; }

private:
    int16_t m_refCount = 0;
};

// A counted pointer: holds one reference while set.
template <class T>
class RCPtr {
public:
    RCPtr() = default;
    RCPtr(T* p) { Reset(p); }  // NOLINT: implicit by design
    RCPtr(const RCPtr& o) { Reset(o.m_p); }
    RCPtr& operator=(const RCPtr& o) {
        Reset(o.m_p);
        return *this;
    }
    RCPtr& operator=(T* p) {
        Reset(p);
        return *this;
    }
    ~RCPtr() { Reset(nullptr); }
    void Reset(T* p) {
        if (p) p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace qel
