// Screens the program has shown but the window is to show later: each is
// kept (its changed area only) with a mark of when to show it, and handed
// out in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/host.h"

namespace host {

class ScreenQueue {
 public:
  bool empty() const { return pending_.empty(); }
  // The oldest screen's mark; only when not empty.
  std::int64_t oldest_mark() const { return pending_.front().mark; }

  // Keeps `changed` of `screen` as it is now.
  void Push(std::int64_t mark, const ScreenPixels& screen, const Area& changed) {
    Pending pending{mark, changed, {}};
    pending.pixels.reserve(static_cast<std::size_t>(changed.right - changed.left + 1) *
                           (changed.bottom - changed.top + 1));
    for (int y = changed.top; y <= changed.bottom; ++y) {
      const auto row = screen.begin() + y * kScreenWidth;
      pending.pixels.insert(pending.pixels.end(), row + changed.left, row + changed.right + 1);
    }
    pending_.push_back(std::move(pending));
  }

  // Copies the oldest screen's area into `target` and gives that area.
  Area PopInto(ScreenPixels& target) {
    Pending& oldest = pending_.front();
    const Area area = oldest.changed;
    const int width = area.right - area.left + 1;
    auto from = oldest.pixels.begin();
    for (int y = area.top; y <= area.bottom; ++y, from += width) {
      std::copy(from, from + width, target.begin() + y * kScreenWidth + area.left);
    }
    pending_.pop_front();
    return area;
  }

 private:
  struct Pending {
    std::int64_t mark;
    Area changed;
    std::vector<std::uint8_t> pixels;
  };
  std::deque<Pending> pending_;
};

}  // namespace host
