// A call of one method on one object, handed out as a value of a fixed
// signature so that the caller needs no knowledge of the target's class. The
// callback owns neither its target nor anything else; whoever creates it owns it
// (usually the object that registers it with another component).
#pragma once

namespace qel {

template <class R>
class CallbackBase0P {
public:
    virtual ~CallbackBase0P() = default;
    virtual R Invoke() = 0;
    // What callers use; forwards to Invoke.
    virtual R Call() { return Invoke(); }
};

template <class R, class A>
class CallbackBase1P {
public:
    virtual ~CallbackBase1P() = default;
    virtual R Invoke(A a) = 0;
    virtual R Call(A a) { return Invoke(a); }
};

template <class R, class A, class B>
class CallbackBase2P {
public:
    virtual ~CallbackBase2P() = default;
    virtual R Invoke(A a, B b) = 0;
    virtual R Call(A a, B b) { return Invoke(a, b); }
};

template <class T, class R>
class Callback0P : public CallbackBase0P<R> {
public:
    using Method = R (T::*)();
    Callback0P(T* target, Method method) : m_target(target), m_method(method) {}
    R Invoke() override { return (m_target->*m_method)(); }

    T* m_target;
    Method m_method;
};

template <class T, class R, class A>
class Callback1P : public CallbackBase1P<R, A> {
public:
    using Method = R (T::*)(A);
    Callback1P(T* target, Method method) : m_target(target), m_method(method) {}
    R Invoke(A a) override { return (m_target->*m_method)(a); }

    T* m_target;
    Method m_method;
};

template <class T, class R, class A, class B>
class Callback2P : public CallbackBase2P<R, A, B> {
public:
    using Method = R (T::*)(A, B);
    Callback2P(T* target, Method method) : m_target(target), m_method(method) {}
    R Invoke(A a, B b) override { return (m_target->*m_method)(a, b); }

    T* m_target;
    Method m_method;
};

}  // namespace qel
