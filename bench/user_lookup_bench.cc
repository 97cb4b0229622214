// The user file's look-ups alone, in one process, so that their cost shows
// apart from a program's start and its other files, each beside its plain
// form on the same reads of the same file:
//   - the index's building pass (UserIndex::Build, a table of its own) beside
//     the same reads into a std::unordered_map of the same keys, and the
//     look-up of a name in each;
//   - FindBbsUser's full scan (the browser's look-up; its name match is
//     written out for the common case) beside the same reads compared with
//     the plain name rule (bbs::NameMatchesKey), and beside the reads alone.
// On a user file of lockout_sweep_gen (32,766 users, the largest, in
// bench/user_lookup_bench.sh). Prints the median of RUNS runs of each and
// the median of each run's ratio. A benchmark: nothing is asserted.
//
// Usage: user_lookup_bench USERS.DAT [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/user_name.h"
#include "editor/users/bbs_user_file.h"
#include "editor/users/user_index.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlockRecords = 512;

double Micros(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
      .count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

std::string_view NameText(const char* record) {
  std::string_view field(record, kestrum::BbsUserRecord::kBbsName.width);
  return field.substr(0, field.find('\0'));
}

// Every record of `users`, block by block, as FindBbsUser and the index
// read them; `each` is called with each record's bytes and number.
template <typename Each>
void ReadAll(const kestrum::BbsUserFile& users, std::vector<char>& block,
             Each&& each) {
  const int count = users.RecordCount();
  for (int first = 1; first <= count; first += kBlockRecords) {
    const int wanted = std::min(kBlockRecords, count - first + 1);
    users.ReadBbsUserRecords(static_cast<int16_t>(first), wanted, block.data());
    for (int i = 0; i < wanted; ++i) {
      each(block.data() + static_cast<size_t>(i) * kestrum::kBbsUserRecordSize,
           first + i);
    }
  }
}

struct Figure {
  const char* what;
  const char* unit;
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s USERS.DAT [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const kestrum::BbsUserFile users =
      kestrum::BbsUserFile::OpenReadIfExists(std::string(argv[1]));
  if (users.RecordCount() == 0) {
    std::fprintf(stderr, "%s holds no user record\n", argv[1]);
    return 1;
  }

  // The names a sweep looks up: every tenth user, as a drop record holds it
  // (upper-cased, spaces after it), and one name in ten that no user has.
  std::vector<std::string> names;
  for (int n = 1; n <= users.RecordCount(); n += 10) {
    names.push_back(
        bbs::UserNameKey(
            users.ReadBbsUserRecord(static_cast<int16_t>(n)).BbsName()) +
        "   ");
    if (n % 100 == 1) names.push_back("NOBODY " + std::to_string(n));
  }

  std::vector<char> block(size_t{kBlockRecords} * kestrum::kBbsUserRecordSize);
  Figure build_table{"index: build, its own table", "us", {}};
  Figure build_map{"index: build, std::unordered_map", "us", {}};
  Figure find_table{"index: a name, its own table", "ns", {}};
  Figure find_map{"index: a name, std::unordered_map", "ns", {}};
  Figure scan_house{"FindBbsUser, no match", "us", {}};
  Figure scan_plain{"the same, plain name rule", "us", {}};
  Figure read_alone{"the reads alone", "us", {}};
  size_t found_table = 0;
  size_t found_map = 0;
  for (int run = 0; run < runs; ++run) {
    kestrum::UserIndex index;
    build_table.times.push_back(
        Micros([&] { index = kestrum::UserIndex::Build(users); }));
    std::unordered_map<std::string, int16_t> map;
    build_map.times.push_back(Micros([&] {
      map.reserve(static_cast<size_t>(users.RecordCount()));
      ReadAll(users, block, [&](const char* record, int number) {
        map.try_emplace(bbs::UserNameKey(NameText(record)),
                        static_cast<int16_t>(number));
      });
    }));
    const double per_name = 1000.0 / static_cast<double>(names.size());
    find_table.times.push_back(per_name * Micros([&] {
                                 for (const std::string& name : names) {
                                   found_table +=
                                       index.RecordNumberOf(name) > 0;
                                 }
                               }));
    find_map.times.push_back(per_name * Micros([&] {
                               for (const std::string& name : names) {
                                 found_map +=
                                     map.count(bbs::UserNameKey(name)) > 0;
                               }
                             }));

    kestrum::BbsUserLookup lookup;
    scan_house.times.push_back(
        Micros([&] { users.FindBbsUser("NOBODY AT ALL", lookup); }));
    int matches = 0;
    scan_plain.times.push_back(Micros([&] {
      const std::string key = bbs::UserNameKey("NOBODY AT ALL");
      ReadAll(users, block, [&](const char* record, int) {
        matches += bbs::NameMatchesKey(NameText(record), key);
      });
    }));
    read_alone.times.push_back(
        Micros([&] { ReadAll(users, block, [](const char*, int) {}); }));
    if (matches != 0 || lookup.UserFound()) return 1;
  }
  if (found_table != found_map) {
    std::fprintf(stderr, "the two indexes found different names\n");
    return 1;
  }

  auto ratios = [runs](const Figure& a, const Figure& b) {
    std::vector<double> each;
    for (int run = 0; run < runs; ++run) {
      each.push_back(a.times[static_cast<size_t>(run)] /
                     b.times[static_cast<size_t>(run)]);
    }
    return Median(each);
  };
  std::printf("users: %d; names looked up: %zu (%zu found); runs: %d\n",
              users.RecordCount(), names.size(),
              found_table / static_cast<size_t>(runs), runs);
  for (const Figure* figure : {&build_table, &build_map, &find_table, &find_map,
                               &scan_house, &scan_plain, &read_alone}) {
    std::printf("%-40s %10.1f %s\n", figure->what, Median(figure->times),
                figure->unit);
  }
  std::printf("%-40s %10.2f x\n", "build: unordered_map / own table",
              ratios(build_map, build_table));
  std::printf("%-40s %10.2f x\n", "a name: unordered_map / own table",
              ratios(find_map, find_table));
  std::printf("%-40s %10.2f x\n", "FindBbsUser: plain rule / house",
              ratios(scan_plain, scan_house));
  std::printf("%-40s %10.2f x\n", "FindBbsUser / the reads alone",
              ratios(scan_house, read_alone));
  return 0;
}
