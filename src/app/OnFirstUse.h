#pragma once

#include <functional>
#include <memory>

// A member made by its factory on the first read and kept: every later read
// gives the same object, until a write replaces it. Without a factory a
// read gives nothing and makes nothing.
template <typename T>
class OnFirstUse {
public:
    std::function<std::unique_ptr<T>()> make;

    T* get() {
        if (!m_value && make) m_value = make();
        return m_value.get();
    }
    void set(std::unique_ptr<T> value) { m_value = std::move(value); }
    bool isMade() const { return m_value != nullptr; }
    // What is made, if anything; makes nothing.
    const T* made() const { return m_value.get(); }

private:
    std::unique_ptr<T> m_value;
};
