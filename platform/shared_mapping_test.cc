#include "platform/shared_mapping.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

struct Sum {
  size_t bytes = 0;
  unsigned total = 0;
  int shrink_fd = -1;  // when set, the file is cut to one page mid-scan
};

void AddUp(void* context, const char* data, size_t length) {
  Sum& sum = *static_cast<Sum*>(context);
  for (size_t i = 0; i < length; ++i) {
    if (i == 4096 && sum.shrink_fd >= 0) {
      ASSERT_EQ(ftruncate(sum.shrink_fd, 4096), 0);
    }
    sum.total += static_cast<unsigned char>(data[i]);
    ++sum.bytes;
  }
}

TEST(SharedMapping, ScansInPlaceAndSurvivesAFileCutUnderIt) {
  testing_support::ScopedTempDir dir;
  dir.WriteFile("F", std::string(3 * 4096, '\1'));
  SharedFile file = SharedFile::Open(dir.Path("F"), OpenMode::kReadWriteCreate);

  SharedMapping mapping(file, 0, 3 * 4096);
  ASSERT_TRUE(mapping.is_mapped());
  Sum whole;
  EXPECT_TRUE(mapping.Scan(&AddUp, &whole));
  EXPECT_EQ(whole.total, 3u * 4096);

  // What another program writes shows at once.
  file.WriteAt(5000, "\x03", 1);
  Sum again;
  EXPECT_TRUE(mapping.Scan(&AddUp, &again));
  EXPECT_EQ(again.total, 3u * 4096 + 2);

  SharedMapping tail(file, 4096, 4096);
  Sum second_page;
  EXPECT_TRUE(tail.Scan(&AddUp, &second_page));
  EXPECT_EQ(second_page.total, 4096u + 2);

  // A page past the new end reports the cut instead of killing the program,
  // and the bus error handler in force before is back afterwards.
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
  Sum cut;
  cut.shrink_fd = open(dir.Path("F").c_str(), O_RDWR);
  ASSERT_GE(cut.shrink_fd, 0);
  EXPECT_FALSE(mapping.Scan(&AddUp, &cut));
  close(cut.shrink_fd);
  EXPECT_EQ(cut.bytes, 4096u);
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  EXPECT_FALSE(SharedMapping(file, 0, 0).is_mapped());
  EXPECT_FALSE(SharedMapping().is_mapped());
}

}  // namespace
}  // namespace dos
