#pragma once

// One visitor out of several lambdas, for std::visit over a variant.
template <typename... Cases>
struct Overloads : Cases... {
    using Cases::operator()...;
};
template <typename... Cases>
Overloads(Cases...) -> Overloads<Cases...>;
