#pragma once

#include <algorithm>
#include <vector>

namespace marl {

/// The position of the first element equal to `value`, which is appended when there is none. A linear search.
template <class T, class Value>
size_t find_or_append(std::vector<T>& list, const Value& value) {
    const auto position = static_cast<size_t>(std::find(list.begin(), list.end(), value) - list.begin());
    if (position == list.size()) list.emplace_back(value);
    return position;
}

}  // namespace marl
