#pragma once

#include <iterator>
#include <utility>
#include <vector>

namespace marl {

/// The lists end to end, as after a `parallel_for` that filled one each. Each is freed as soon as it is copied.
template <class T>
[[nodiscard]] std::vector<T> concatenate(std::vector<std::vector<T>> lists) {
    size_t count = 0;
    for (const std::vector<T>& list : lists) count += list.size();
    std::vector<T> whole;
    whole.reserve(count);
    for (std::vector<T>& list : lists) {
        std::vector<T> taken = std::move(list);
        whole.insert(whole.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }
    return whole;
}

}  // namespace marl
