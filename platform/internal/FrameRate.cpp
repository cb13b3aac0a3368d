// The frame-end work list: a few entries (the text areas and windows with changes waiting).
#include "platform/internal/FrameRate.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/internal/GlyphCacheBound.h"

namespace {

std::vector<std::pair<const void*, std::function<void()>>>& Pending() {
  static std::vector<std::pair<const void*, std::function<void()>>> pending;
  return pending;
}

}  // namespace

void AddFrameEndWork(const void* key, std::function<void()> work) {
  auto& pending = Pending();
  for (auto& [owner, job] : pending) {
    if (owner == key) {
      job = std::move(work);
      return;
    }
  }
  pending.emplace_back(key, std::move(work));
}

void RemoveFrameEndWork(const void* key) {
  auto& pending = Pending();
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [key](const auto& entry) { return entry.first == key; }),
                pending.end());
}

void RunFrameEndWork() {
  // Work may register more (a flush that schedules a repaint): that runs at the next frame end.
  auto work = std::exchange(Pending(), {});
  for (auto& [key, job] : work) job();
  GlyphCacheBound::ReleaseIfPastBound();
}
