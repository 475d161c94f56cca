#include "LogSetPlan.h"

#include <algorithm>
#include <string_view>

#include "platform/base/ByteSource.h"
#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"

namespace vemblow {

TLogSetPlanFile LogSetPlanFile(TByteSource& file) {
  char head[kCompressionMagic] = {};
  std::size_t got = 0;
  try {
    for (std::size_t n = 1; got < sizeof head && n > 0; got += n)
      n = file.ReadAt(static_cast<std::int64_t>(got), head + got, sizeof head - got);
  } catch (const EInOutError&) {
    got = 0;
  }
  return {.size = std::max<std::int64_t>(file.SizeHint(), 0),
          .compressed = CompressionOf(std::string_view(head, got)) != TCompression::kNone};
}

TLogSetPlan PlanLogSet(std::span<const TLogSetPlanFile> files, int cpus) {
  cpus = std::max(cpus, 1);
  const auto cpuCount = static_cast<std::size_t>(cpus);
  std::size_t compressedFiles = 0;
  std::int64_t compressedBytes = 0;
  std::int64_t largest = 0;
  for (const TLogSetPlanFile& file : files) {
    if (!file.compressed) continue;
    const std::int64_t size = std::max<std::int64_t>(file.size, 0);
    ++compressedFiles;
    compressedBytes += size;
    largest = std::max(largest, size);
  }
  TLogSetPlan plan;
  plan.decodeWhereScanned = compressedFiles >= cpuCount && largest * cpus <= compressedBytes;
  plan.sideBySide = plan.decodeWhereScanned
                        ? cpuCount
                        : std::min(compressedFiles, static_cast<std::size_t>(cpus - cpus / 2));
  plan.sideBySide = std::max<std::size_t>(plan.sideBySide, 1);
  plan.decoderCpus = plan.sideBySide > 1 && !plan.decodeWhereScanned ? plan.sideBySide : 0;
  // Where each file takes one CPU, sideBySide is the CPUs, and this share one of them.
  const int share = static_cast<int>((cpuCount + plan.sideBySide - 1) / plan.sideBySide);
  for (const TLogSetPlanFile& file : files)
    plan.threads.push_back(file.compressed && plan.sideBySide > 1 ? share : cpus);
  return plan;
}

std::string DescribeLogSetPlan(const TLogSetPlan& plan) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + over literals.
  std::string text = "side by side ";
  text.append(std::to_string(plan.sideBySide));
  text.append(", decode where scanned ");
  text.append(plan.decodeWhereScanned ? "yes" : "no");
  text.append(", decoder CPUs ");
  text.append(std::to_string(plan.decoderCpus));
  text.append(", threads");
  for (const int threads : plan.threads) {
    text.push_back(' ');
    text.append(std::to_string(threads));
  }
  return text;
}

}  // namespace vemblow
