// Formatting the version text, which every result-file header does once per file.
#include "services/version_texts.h"

#include <benchmark/benchmark.h>

static void BM_FormatVersionText(benchmark::State& state) {
  zolvan::app::UpdateVersionTexts();
  for (auto _ : state) benchmark::DoNotOptimize(zolvan::app::FormatVersionText());
}
BENCHMARK(BM_FormatVersionText);
