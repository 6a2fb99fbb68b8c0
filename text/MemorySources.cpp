#include "text/MemorySources.h"

#include <algorithm>
#include <cstring>

std::size_t MemorySource::read(char* to, std::size_t most) {
    const std::size_t count = std::min(most, static_cast<std::size_t>(end - at));
    std::memcpy(to, at, count);
    at += count;
    return count;
}

std::size_t HeldThenSource::read(char* to, std::size_t most) {
    if (at == held.size()) return then.read(to, most);
    const std::size_t count = std::min(most, held.size() - at);
    std::memcpy(to, held.data() + at, count);
    at += count;
    return count;
}
