#pragma once
// Growable arrays of plain values (numbers, bytes) for the row store. Small arrays live on the
// heap; from kMappedBytes on, an array has pages of its own, which grow by being remapped
// rather than copied and go back to the system as soon as they are freed. So a list read row by
// row never holds a column twice while it grows, unused room costs no memory until written, and
// a freed list leaves no holes in the heap for the next one to fill.

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace db {

class PodBuffer {
  public:
    static constexpr size_t kMappedBytes = size_t(128) << 10;

    PodBuffer() = default;
    PodBuffer(const PodBuffer&) = delete;
    PodBuffer& operator=(const PodBuffer&) = delete;
    PodBuffer(PodBuffer&& o) noexcept : p_(o.p_), cap_(o.cap_), mapped_(o.mapped_) {
        o.p_ = nullptr;
        o.cap_ = 0;
        o.mapped_ = false;
    }
    PodBuffer& operator=(PodBuffer&& o) noexcept;
    ~PodBuffer() { release(); }

    char* data() const { return p_; }
    size_t capacity() const { return cap_; }  // bytes
    // Room for cap bytes, keeping the first used ones (cap >= used).
    void resize(size_t used, size_t cap);

  private:
    void release();

    char* p_ = nullptr;
    size_t cap_ = 0;
    bool mapped_ = false;
};

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    PodArray() = default;
    PodArray(PodArray&& o) noexcept : buf_(std::move(o.buf_)), n_(o.n_) { o.n_ = 0; }
    PodArray& operator=(PodArray&& o) noexcept {
        buf_ = std::move(o.buf_);
        n_ = o.n_;
        if (this != &o) o.n_ = 0;
        return *this;
    }
    PodArray(const PodArray& o) { append(o.data(), o.size()); }
    PodArray& operator=(const PodArray& o) {
        if (this != &o) {
            clear();
            append(o.data(), o.size());
        }
        return *this;
    }

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    size_t capacity() const { return buf_.capacity() / sizeof(T); }
    T* data() { return reinterpret_cast<T*>(buf_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(buf_.data()); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }

    void push_back(T v) {
        if (n_ == capacity()) grow(n_ + 1);
        data()[n_++] = v;
    }
    void append(const T* p, size_t n) {
        if (n > capacity() - n_) grow(n_ + n);
        if (n) std::memcpy(data() + n_, p, n * sizeof(T));
        n_ += n;
    }
    void reserve(size_t n) {
        if (n > capacity()) buf_.resize(n_ * sizeof(T), n * sizeof(T));
    }
    void reserveMore(size_t n) {  // room for n more
        if (n > capacity() - n_) grow(n_ + n);
    }
    void shrinkToFit() { buf_.resize(n_ * sizeof(T), n_ * sizeof(T)); }
    void clear() { n_ = 0; }

  private:
    // Doubling: the room left over costs nothing until it is written to.
    void grow(size_t need) {
        size_t cap = capacity() * 2;
        if (cap < 16) cap = 16;
        if (cap < need) cap = need;
        buf_.resize(n_ * sizeof(T), cap * sizeof(T));
    }

    PodBuffer buf_;
    size_t n_ = 0;  // values in use
};

}  // namespace db
