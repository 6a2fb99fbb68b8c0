#ifndef HEATMAP_CORE_STORAGE_H
#define HEATMAP_CORE_STORAGE_H

#include <cstddef>

// Uninitialised heap blocks for the program's big arrays: the value matrix and the picture's
// planes, which together are most of the memory a conversion uses. A block of a few
// megabytes or more is aligned to, and advised for, the kernel's 2 MiB pages where it has
// them; the first touch of such an array otherwise costs one page fault per 4 KiB, which is
// a fifth of a conversion's time. Throws std::bad_alloc when there is no memory.
void* allocateStorage(std::size_t bytes);
void releaseStorage(void* block) noexcept;

#endif
