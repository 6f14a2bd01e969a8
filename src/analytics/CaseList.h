#pragma once

#include <array>
#include <cstddef>
#include <utility>

// Every case of an enumeration class whose cases run from 0 to N - 1, in order.
template <typename T, std::size_t N>
std::array<T, N> casesInOrder() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<T, N>{T(static_cast<typename T::Case>(I))...};
    }
    (std::make_index_sequence<N>{});
}
