// What the glyph cache bound costs: a full repaint of the receive area showing GBK text, with the
// font engines' glyph caches warm and right after a release (every glyph shown drawn anew), and
// the release itself. The report ends with the ratio of the two repaints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fixtures/ShownArea.h"
#include "platform/Forms.h"
#include "platform/Memo.h"
#include "platform/internal/GlyphCacheBound.h"
#include "platform/internal/MemoView.h"

namespace {

// Rows of GBK characters and ASCII, none repeated within the area, as a stream of noise shows.
std::string DifferentCharacters() {
  std::string text;
  for (int i = 0; i < 1600; ++i) {
    text += static_cast<char>(0xB0 + i / 94);
    text += static_cast<char>(0xA1 + i % 94);
    if (i % 8 == 7) text += " ok=" + std::to_string(i) + " ";
    if (i % 32 == 31) text += "\r\n";
  }
  return text;
}

struct Area : ShownArea {
  Area() {
    memo->Text = AnsiString::FromBytes(DifferentCharacters());
    memo->View()->Flush();
    image = QImage(memo->View()->viewport()->size(), QImage::Format_RGB32);
    Repaint();
  }
  // Paints the whole visible area, as an expose or a scroll does.
  void Repaint() { memo->View()->viewport()->render(&image); }
  QImage image;
};

// Notes characters up to the bound, so that the next ReleaseIfPastBound releases.
void FillTheBound() {
  for (char16_t unit = 0x4E00; GlyphCacheBound::Current().noted < GlyphCacheBound::kDistinctBound;
       ++unit) {
    GlyphCacheBound::Note(unit);
  }
}

struct Total {
  double seconds = 0;
  long count = 0;
  double Mean() const { return count > 0 ? seconds / count * 1e6 : 0; }
};
std::map<std::string, Total> g_totals;

void Record(benchmark::State& state, const char* name, double seconds) {
  state.SetIterationTime(seconds);
  g_totals[name].seconds += seconds;
  ++g_totals[name].count;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_FullRepaintWarm(benchmark::State& state) {
  Area area;
  for (auto _ : state) {
    const double start = Now();
    area.Repaint();
    Record(state, "warm", Now() - start);
  }
}
BENCHMARK(BM_FullRepaintWarm)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FullRepaintAfterRelease(benchmark::State& state) {
  Area area;
  for (auto _ : state) {
    FillTheBound();
    GlyphCacheBound::ReleaseIfPastBound();
    const double start = Now();
    area.Repaint();
    Record(state, "released", Now() - start);
  }
}
BENCHMARK(BM_FullRepaintAfterRelease)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Release(benchmark::State& state) {
  Area area;
  for (auto _ : state) {
    area.Repaint();
    FillTheBound();
    const double start = Now();
    GlyphCacheBound::ReleaseIfPastBound();
    Record(state, "release", Now() - start);
  }
}
BENCHMARK(BM_Release)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "full repaint of the area: %.0f us with the glyph caches warm, %.0f us right after a "
      "release (%.2f times); the release %.0f us (releases %s here)\n",
      g_totals["warm"].Mean(), g_totals["released"].Mean(),
      g_totals["released"].Mean() / g_totals["warm"].Mean(), g_totals["release"].Mean(),
      GlyphCacheBound::Current().canRelease ? "work" : "do nothing");
  return 0;
}
