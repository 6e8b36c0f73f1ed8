#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace marl {

/// A list of plain records that holds its first `InlineCount` elements in place and allocates only beyond them.
/// For the short lists of queries that run millions of times.
template <class T, size_t InlineCount>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SmallVector() {}  // Not defaulted: value-initialisation would clear the whole inline storage.
    SmallVector(const SmallVector& other) { *this = other; }

    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) {
            size_ = 0;
            for (const T& item : other) push_back(item);
        }
        return *this;
    }

    ~SmallVector() { release(); }

    void push_back(T item) {
        if (size_ == capacity_) grow();
        std::construct_at(data_ + size_++, item);
    }
    void pop_back() { --size_; }
    /// Makes room for `count` more elements after the last and returns the first of them, for the caller to write:
    /// one check of the room for a whole run, where `push_back` checks it, and stores the size, at each element.
    [[nodiscard]] T* extend(size_t count) {
        while (capacity_ - size_ < count) grow();
        T* added = data_ + size_;
        size_ += count;
        return added;
    }

    [[nodiscard]] size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    const T* begin() const { return data_; }
    T* end() { return data_ + size_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t index) { return data_[index]; }
    const T& operator[](size_t index) const { return data_[index]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

private:
    void grow() {
        T* larger = std::allocator<T>().allocate(2 * capacity_);
        std::uninitialized_copy_n(data_, size_, larger);
        release();
        data_ = larger;
        capacity_ *= 2;
    }

    void release() {
        if (capacity_ > InlineCount) std::allocator<T>().deallocate(data_, capacity_);
    }

    union {
        T in_place_[InlineCount];
    };
    T* data_ = in_place_;
    size_t size_ = 0;
    size_t capacity_ = InlineCount;
};

}  // namespace marl
