#pragma once
// A run of plain values whose length is set once (an object's per-relationship keys and change flags):
// up to N of them are kept in place, more on the heap. An import makes thousands of objects, and each
// of their small arrays was an allocation of its own.
//
//   InlineArray<std::int64_t, 4> keys;
//   keys.assign(relationshipCount, 0);
//   keys[i] = pk;

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace store::detail {

template <class T, std::size_t N>
class InlineArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    InlineArray() = default;
    InlineArray(const InlineArray& other) { copyFrom(other); }
    InlineArray& operator=(const InlineArray& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    InlineArray(InlineArray&& other) noexcept { takeFrom(other); }
    InlineArray& operator=(InlineArray&& other) noexcept {
        if (this != &other) takeFrom(other);
        return *this;
    }
    ~InlineArray() = default;

    void assign(std::size_t count, T value) {
        resize(count);
        std::fill(begin(), end(), value);
    }

    std::size_t size() const { return size_; }
    T* data() { return heap_ ? heap_.get() : inline_; }
    const T* data() const { return heap_ ? heap_.get() : inline_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }

  private:
    // The contents are undefined afterwards.
    void resize(std::size_t count) {
        if (count > N && (!heap_ || count > capacity_)) {
            heap_ = std::make_unique_for_overwrite<T[]>(count);
            capacity_ = count;
        } else if (count <= N) {
            heap_.reset();
            capacity_ = 0;
        }
        size_ = count;
    }
    void copyFrom(const InlineArray& other) {
        resize(other.size_);
        if (size_) std::memcpy(data(), other.data(), size_ * sizeof(T));
    }
    void takeFrom(InlineArray& other) {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            capacity_ = other.capacity_;
            size_ = other.size_;
        } else {
            copyFrom(other);
        }
        other.heap_.reset();
        other.capacity_ = 0;
        other.size_ = 0;
    }

    T inline_[N] = {};
    std::unique_ptr<T[]> heap_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace store::detail
