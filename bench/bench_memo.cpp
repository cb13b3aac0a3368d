// The multi-line area under the receive tick's pattern: appending one character to the last row
// and reading the row count, with the view brought up to date once per 16 appends (a frame at
// one tick per millisecond). The cost must not grow with the rows held: the report ends with the
// ratio of the cost at 4096 rows to that at 10, for text lines and for one wrapped hex line,
// and with the cost of reading the whole text of a 1 MiB area (unchanged, and just changed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fixtures/ShownArea.h"
#include "platform/Forms.h"
#include "platform/Memo.h"
#include "platform/internal/MemoView.h"

namespace {

constexpr int kAppendsPerFrame = 16;

using Area = ShownArea;

std::string TextLines(int rows) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) text += "\r\n";
    text += "received line " + std::to_string(row);
  }
  return text;
}

// One line of hexadecimal values, as the hex display writes it, wrapping to about rows rows.
std::string HexLine(TMemo* memo, int rows) {
  std::string text;
  memo->Text = "";
  while (memo->Lines->Count() < rows) {
    for (int i = 0; i < 64; ++i) text += "0A  ";
    memo->Text = AnsiString::FromBytes(text);
  }
  return text;
}

void Append(TMemo* memo, const AnsiString& piece) {
  const int rows = memo->Lines->Count();
  memo->Lines->Strings[rows - 1] = memo->Lines->Strings[rows - 1] + piece;
  benchmark::DoNotOptimize(memo->Lines->Count());
}

// Appends one character per iteration; every so often (outside the timing) the area goes back to
// its starting text, so the row count stays within 1.5 % (or 8 rows) of the one measured.
void MeasureAppends(benchmark::State& state, const std::string& start, const char* cycle,
                    bool newLineEvery60) {
  Area area;
  TMemo* memo = area.memo;
  memo->Text = AnsiString::FromBytes(start);
  memo->View()->Flush();
  const int startRows = memo->Lines->Count();
  // A reset rebuilds the whole area and leaves the caches cold; allow a drift of 1.5 % first.
  const int allowedGrowth = std::max(8, startRows / 64);
  const std::string pieces(cycle);
  std::size_t step = 0;
  for (auto _ : state) {
    if (newLineEvery60 && step % 60 == 59) {
      memo->Lines->Add("");
    } else {
      Append(memo, AnsiString::FromBytes(pieces.substr(step % pieces.size(), 1)));
    }
    if (++step % kAppendsPerFrame == 0) memo->View()->Flush();
    if (memo->Lines->Count() > startRows + allowedGrowth) {
      state.PauseTiming();
      memo->Text = AnsiString::FromBytes(start);
      memo->View()->Flush();
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = memo->Lines->Count();
}

void BM_AppendToTextLines(benchmark::State& state) {
  MeasureAppends(state, TextLines(static_cast<int>(state.range(0))), "data ", true);
}
BENCHMARK(BM_AppendToTextLines)->Arg(10)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_AppendToOneHexLine(benchmark::State& state) {
  Area probe;
  const std::string start = HexLine(probe.memo, static_cast<int>(state.range(0)));
  MeasureAppends(state, start, "0A  ", false);
}
BENCHMARK(BM_AppendToOneHexLine)->Arg(10)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ReadTextOfOneMebibyte(benchmark::State& state) {
  Area area;
  std::string text;
  while (text.size() < (1u << 20)) text += "send area text line with some words\r\n";
  text.resize(1u << 20);
  area.memo->Text = AnsiString::FromBytes(text);
  for (auto _ : state) {
    const AnsiString read = area.memo->Text;
    benchmark::DoNotOptimize(read.Length());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadTextOfOneMebibyte)->Unit(benchmark::kMicrosecond);

// For comparison: the first read after a change copies the bytes once.
void BM_ReadTextOfOneMebibyteAfterAnAppend(benchmark::State& state) {
  Area area;
  std::string text(1u << 20, 'x');
  area.memo->Text = AnsiString::FromBytes(text);
  for (auto _ : state) {
    Append(area.memo, "y");
    const AnsiString read = area.memo->Text;
    benchmark::DoNotOptimize(read.Length());
    if (read.Length() > (1 << 20) + 4096) area.memo->Text = AnsiString::FromBytes(text);
  }
}
BENCHMARK(BM_ReadTextOfOneMebibyteAfterAnAppend)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\n");
    for (const char* name : {"BM_AppendToTextLines", "BM_AppendToOneHexLine"}) {
      // With repetitions the medians, otherwise the single runs.
      auto find = [this](const std::string& run) {
        const auto median = times_.find(run + "_median");
        return median != times_.end() ? median : times_.find(run);
      };
      const auto small = find(std::string(name) + "/10");
      const auto large = find(std::string(name) + "/4096");
      if (small == times_.end() || large == times_.end()) continue;
      std::printf("%s: %.2f us at 10 rows, %.2f us at 4096 rows, ratio 4096/10 = %.2f\n", name,
                  small->second, large->second, large->second / small->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
