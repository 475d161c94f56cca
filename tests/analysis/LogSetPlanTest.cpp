// The plan of a set's read: which files go side by side, on how many threads each, and where
// compressed files are decoded, by the sizes of the files, which are compressed, and the CPUs.

#include "analysis/import/LogSetPlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemblow {
namespace {

TEST(LogSetPlanTest, SideBySideWhereCompressedFilesAreTheirDecodersShare) {
  constexpr TLogSetPlanFile plain{100, false};
  constexpr TLogSetPlanFile gz{100, true};
  constexpr TLogSetPlanFile bigGz{1000, true};
  struct Case {
    const char* name;
    std::vector<TLogSetPlanFile> files;
    int cpus;
    TLogSetPlan want;
  };
  const Case cases[] = {
      {"plain files, one after another on every CPU",
       {plain, plain, plain},
       4,
       {1, false, 0, {4, 4, 4}}},
      {"one CPU reads everything in turn", {gz, gz, plain}, 1, {1, true, 0, {1, 1, 1}}},
      {"two compressed files on four CPUs: each its decoder and a share of the scanning",
       {gz, plain, gz},
       4,
       {2, false, 2, {2, 4, 2}}},
      {"half of the CPUs, rounded up, decode side by side",
       {gz, gz, gz, gz, plain},
       7,
       {4, false, 4, {2, 2, 2, 2, 7}}},
      {"a compressed file for every CPU: each decoded where it is scanned, on one CPU",
       {gz, gz, gz, plain},
       3,
       {3, true, 0, {1, 1, 1, 3}}},
      {"more compressed files than CPUs",
       std::vector<TLogSetPlanFile>(17, gz),
       2,
       {2, true, 0, std::vector<int>(17, 1)}},
      {"one file larger than a CPU's share keeps its decoding thread",
       {bigGz, gz, gz},
       3,
       {2, false, 2, {2, 2, 2}}},
      {"a file exactly a CPU's share still decodes where it is scanned",
       {TLogSetPlanFile{200, true}, gz, gz},
       2,
       {2, true, 0, {1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLogSetPlan got = PlanLogSet(c.files, c.cpus);
    EXPECT_EQ(got.sideBySide, c.want.sideBySide);
    EXPECT_EQ(got.decodeWhereScanned, c.want.decodeWhereScanned);
    EXPECT_EQ(got.decoderCpus, c.want.decoderCpus);
    EXPECT_EQ(got.threads, c.want.threads);
  }
  EXPECT_EQ(DescribeLogSetPlan(PlanLogSet(cases[2].files, 4)),
            "side by side 2, decode where scanned no, decoder CPUs 2, threads 2 4 2");
}

}  // namespace
}  // namespace vemblow
