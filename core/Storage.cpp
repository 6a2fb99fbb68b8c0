#include "core/Storage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(__linux__)
// Blocks from here up are mappings of their own. Below it, malloc serves them as it would.
constexpr std::size_t kMappedBytes = 2 * kHugePage;

std::size_t mappedLength(std::size_t bytes) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes) throw std::bad_alloc();
    return rounded;
}

// A mapping of length bytes that starts on a 2 MiB boundary: one a huge page longer is asked
// for and the ends beyond the boundaries are handed back.
void* mapAligned(std::size_t length) {
    // Under a limit on the address space, the boundary is not worth the huge page more that
    // finding it takes for a moment, beside the old block while one grows.
    if (addressSpaceIsLimited()) {
        void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return block;
    }
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    const std::size_t before = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    char* const block = start + before;
    if (before > 0) ::munmap(start, before);
    ::munmap(block + length, kHugePage - before);   // before < kHugePage: there is always a tail
#if defined(MADV_HUGEPAGE)
    ::madvise(block, length, MADV_HUGEPAGE);   // only advice: without such pages it works as any other
#endif
    return block;
}
#endif

}  // namespace

Storage::Storage(std::size_t size) : bytes(size) {
#if defined(__linux__)
    if (size >= kMappedBytes) {
        block = mapAligned(mappedLength(size));
        return;
    }
#endif
    block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
}

Storage::~Storage() { release(); }

Storage::Storage(Storage&& other) noexcept
    : block(std::exchange(other.block, nullptr)), bytes(std::exchange(other.bytes, 0)) {}

Storage& Storage::operator=(Storage&& other) noexcept {
    if (this != &other) {
        release();
        block = std::exchange(other.block, nullptr);
        bytes = std::exchange(other.bytes, 0);
    }
    return *this;
}

void Storage::release() noexcept {
    if (block == nullptr) return;
#if defined(__linux__)
    if (bytes >= kMappedBytes) {
        ::munmap(block, mappedLength(bytes));
        block = nullptr;
        return;
    }
#endif
    std::free(block);
    block = nullptr;
}

void Storage::resize(std::size_t newBytes) {
#if defined(__linux__)
    if (bytes >= kMappedBytes && newBytes >= kMappedBytes) {
        // The kernel moves the pages themselves: nothing is copied, and the old and the new
        // size are never held at once.
        void* moved = ::mremap(block, mappedLength(bytes), mappedLength(newBytes), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        block = moved;
        bytes = newBytes;
        return;
    }
    if (bytes >= kMappedBytes || newBytes >= kMappedBytes) {   // across the line: a copy of at most a few MiB
        Storage other(newBytes);
        std::memcpy(other.block, block, bytes < newBytes ? bytes : newBytes);
        *this = std::move(other);
        return;
    }
#endif
    void* grown = std::realloc(block, newBytes == 0 ? 1 : newBytes);
    if (grown == nullptr) throw std::bad_alloc();
    block = grown;
    bytes = newBytes;
}

bool addressSpaceIsLimited() {
#if defined(__linux__)
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
#else
    return false;
#endif
}

void shareOneHeapUnderAddressSpaceLimit() {
#if defined(__linux__)
    if (!addressSpaceIsLimited()) return;
    ::mallopt(M_ARENA_MAX, 1);
    // Fixed thresholds, which also turn off malloc's own raising of them: a buffer of a MiB
    // freed by a worker would otherwise raise the threshold to its size, and the next ones
    // would come from the heap, which keeps what they leave.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}
