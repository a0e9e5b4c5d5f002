#pragma once
// Whole-raster buffers (tens of megabytes for a large map) come fresh from
// the system, and touching each of their pages for the first time costs a
// fault per 4 KiB page. Where the kernel backs memory with huge pages on
// request, asking it for this buffer makes that one fault per 2 MiB.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelvarin {

// Below this size a buffer is left to the allocator as it is.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{8} << 20;

// Asks the kernel to back [data, data + bytes) with huge pages where it
// can. Only advice: nothing changes in what the memory holds.
void adviseHugePages(void* data, std::size_t bytes);

// Resizes `buffer` to `count` elements, new ones value-initialised, as
// std::vector::resize does; a buffer that has to grow to a large size is
// allocated anew and advised before its pages are first touched.
template <typename T>
void resizeLargeBuffer(std::vector<T>& buffer, std::size_t count) {
    if (count > buffer.capacity() && count * sizeof(T) >= kLargeBufferBytes) {
        std::vector<T> fresh;
        fresh.reserve(count);
        adviseHugePages(fresh.data(), count * sizeof(T));
        fresh.assign(buffer.begin(), buffer.end());
        buffer.swap(fresh);
    }
    buffer.resize(count);
}

// Makes room for `count` elements in `buffer`, which keeps what it holds:
// capacity grows at least twofold, as std::vector's does when it appends,
// and a buffer that grows to a large size (a text of tens of megabytes
// printed piece by piece) is allocated anew and advised before its pages
// are first touched.
template <typename T>
void reserveGrowingBuffer(std::vector<T>& buffer, std::size_t count) {
    if (count <= buffer.capacity()) return;
    const std::size_t grown = std::max(count, 2 * buffer.capacity());
    if (grown * sizeof(T) < kLargeBufferBytes) {
        buffer.reserve(grown);
        return;
    }
    std::vector<T> fresh;
    fresh.reserve(grown);
    adviseHugePages(fresh.data(), grown * sizeof(T));
    fresh.assign(buffer.begin(), buffer.end());
    buffer.swap(fresh);
}

}  // namespace zelvarin
