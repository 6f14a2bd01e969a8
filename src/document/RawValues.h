#pragma once

#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// Helpers for the enumeration classes whose cases carry a stored name (their
// raw value): a class around `enum Case` numbered 0 to N - 1, with rawValue().

// Every case, in declaration order.
template <typename T, std::size_t N>
std::array<T, N> casesInOrder() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<T, N>{T(static_cast<typename T::Case>(I))...};
    }
    (std::make_index_sequence<N>{});
}

// The case whose raw value is exactly rawValue (case-sensitive), if any.
template <typename T, std::size_t N>
std::optional<T> caseWithRawValue(const std::array<T, N>& cases, QStringView rawValue) {
    for (const T value : cases) {
        if (value.rawValue() == rawValue) return value;
    }
    return std::nullopt;
}
