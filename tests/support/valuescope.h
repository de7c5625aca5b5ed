// Keeps a program-wide variable (a hook, a flag, a global setting) at a value for the
// lifetime of the scope and puts the old value back when it ends, also when the test
// throws:  vesktest::ValueScope hook(TerminatingHook, [] { return true; });
#pragma once

#include <utility>

namespace vesktest {

template <typename T>
class ValueScope
{
public:
    // Keeps the variable's value as it is; the test may change it freely.
    explicit ValueScope(T& variable) : m_variable(variable), m_saved(variable) {}
    template <typename U>
    ValueScope(T& variable, U&& value) : m_variable(variable), m_saved(std::move(variable))
    {
        m_variable = std::forward<U>(value);
    }
    ~ValueScope() { m_variable = std::move(m_saved); }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;

private:
    T& m_variable;
    T m_saved;
};

template <typename T, typename U>
ValueScope(T&, U&&) -> ValueScope<T>;

} // namespace vesktest
