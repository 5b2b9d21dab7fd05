/*
 * Holds the raw bytes behind PodArray. Move assignment hands the block over and leaves the source
 * empty. release returns the block to whichever allocator gave it. resize keeps small buffers on
 * the heap through realloc and, on Linux, moves large ones into private anonymous mappings that
 * later grow with mremap.
 */
#include "platform/db/Pod.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace db {

namespace {

#if defined(__linux__)
size_t pageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
size_t pages(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }
#endif

}  // namespace

PodBuffer& PodBuffer::operator=(PodBuffer&& o) noexcept {
    if (this != &o) {
        release();
        p_ = o.p_;
        cap_ = o.cap_;
        mapped_ = o.mapped_;
        o.p_ = nullptr;
        o.cap_ = 0;
        o.mapped_ = false;
    }
    return *this;
}

// Leaves the same empty state a default-constructed buffer has, so the buffer can be reused or
// destroyed afterwards.
void PodBuffer::release() {
#if defined(__linux__)
    if (mapped_)
        munmap(p_, cap_);
    else
#endif
        std::free(p_);
    p_ = nullptr;
    cap_ = 0;
    mapped_ = false;
}

void PodBuffer::resize(size_t used, size_t cap) {
    if (cap == cap_) return;
    if (cap == 0) {
        release();
        return;
    }
#if defined(__linux__)
    if (mapped_) {  // the pages move, their contents are not copied
        // A mapping never goes back to the heap, even when shrunk below kMappedBytes, and a
        // request that rounds to the current page count needs no call.
        if (pages(cap) == cap_) return;
        void* q = mremap(p_, cap_, pages(cap), MREMAP_MAYMOVE);
        if (q == MAP_FAILED) throw std::bad_alloc();
        p_ = static_cast<char*>(q);
        cap_ = pages(cap);
        return;
    }
    // Crossing kMappedBytes copies the used bytes once into fresh pages and frees the heap block,
    // so later growth only remaps.
    if (cap >= kMappedBytes) {
        void* q =
            mmap(nullptr, pages(cap), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (q == MAP_FAILED) throw std::bad_alloc();
        if (used) std::memcpy(q, p_, used);
        std::free(p_);
        p_ = static_cast<char*>(q);
        cap_ = pages(cap);
        mapped_ = true;
        return;
    }
#endif
    (void)used;
    void* q = std::realloc(p_, cap);
    if (!q) throw std::bad_alloc();
    p_ = static_cast<char*>(q);
    cap_ = cap;
}

}  // namespace db
