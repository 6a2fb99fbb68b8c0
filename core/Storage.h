#ifndef HEATMAP_CORE_STORAGE_H
#define HEATMAP_CORE_STORAGE_H

#include <cstddef>

// An uninitialised heap block for the program's big arrays: the value matrix and the
// picture's planes, which together are most of the memory a conversion uses. A block of a few
// megabytes or more is mapped from the kernel on its own, aligned to and advised for its
// 2 MiB pages where it has them (the first touch of such an array otherwise costs one page
// fault per 4 KiB, a fifth of a conversion's time), and goes back to the kernel the moment it
// is released. It can grow without being copied, which lets a table whose size is not known
// before it is read grow in place instead of needing its old and new size at once.
class Storage {
public:
    Storage() = default;
    explicit Storage(std::size_t size);   // size bytes; throws std::bad_alloc when there is no memory
    ~Storage();

    Storage(Storage&& other) noexcept;
    Storage& operator=(Storage&& other) noexcept;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    void* data() const { return block; }
    std::size_t size() const { return bytes; }

    // Makes the block newBytes long, keeping its first bytes; it may move. Throws
    // std::bad_alloc, leaving the block as it was, when there is no memory.
    void resize(std::size_t newBytes);

private:
    void release() noexcept;

    void* block = nullptr;
    std::size_t bytes = 0;
};

// Whether the process runs under a limit on its address space (ulimit -v).
bool addressSpaceIsLimited();

// Under a limit on the address space (ulimit -v), makes every thread allocate from one heap,
// and gives every block of 128 KiB or more back to the kernel when it is freed. Otherwise each
// thread that allocates may reserve a heap of its own, 64 MiB of address space that stays
// reserved after the thread has ended, and freed buffers stay in the heap: a run on many
// threads could then fail for want of address space where the same run on one thread fits.
// (Storage's own blocks are then not aligned to 2 MiB either, which takes a huge page more
// for a moment.)
void shareOneHeapUnderAddressSpaceLimit();

#endif
