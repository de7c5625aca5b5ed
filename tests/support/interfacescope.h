// Sets one of the program's typed services (by its getter and setter) for the lifetime of
// the scope and puts the one before back when it ends, also when the test throws:
//   vesktest::InterfaceScope<IDbTrace> trace(DbTrace, SetDbTrace, &testTrace);
#pragma once

namespace vesktest {

template <typename T>
class InterfaceScope
{
public:
    InterfaceScope(T* (*Get)(), void (*Set)(T*), T* Value) : m_set(Set), m_saved(Get()) { m_set(Value); }
    ~InterfaceScope() { m_set(m_saved); }
    InterfaceScope(const InterfaceScope&) = delete;
    InterfaceScope& operator=(const InterfaceScope&) = delete;

private:
    void (*m_set)(T*);
    T* m_saved;
};

} // namespace vesktest
