#include "platform/read_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dos {
namespace {

// Whatever was allocated before it, a buffer of any size starts on a page.
TEST(ReadBuffer, StartsOnAPageAfterAnyAllocation) {
  std::vector<std::vector<char>> before;
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{128 * 1024},
                      size_t{256 * 1024 + 3}}) {
    before.emplace_back(size * 3 + 17);
    const ReadBuffer buffer(size);
    EXPECT_EQ(
        reinterpret_cast<uintptr_t>(buffer.data()) % ReadBuffer::kAlignment, 0u)
        << size;
    EXPECT_EQ(buffer.size(), size);
  }
}

}  // namespace
}  // namespace dos
