#include "core/Storage.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* allocateStorage(std::size_t bytes) {
    void* block = nullptr;
    if (bytes >= 2 * kHugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment; the rounding is
        // address space only, since pages past the end are never touched.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded < bytes) throw std::bad_alloc();
        block = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Only advice: where the kernel has no such pages the block works as any other.
        if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
#endif
    } else {
        block = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void releaseStorage(void* block) noexcept { std::free(block); }
