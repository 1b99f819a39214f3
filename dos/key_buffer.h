// The running program's keyboard buffer: the keys its host delivered, taken
// in order, and the Ctrl-Break flag. Part of the services; programs see it
// through KeyWaiting and KeyGet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace dos::detail {

class KeyBuffer {
 public:
  // What the host adds to. The keys taken are dropped first, once they are
  // at least half the buffer: each key is moved at most once, however long
  // a line comes in.
  host::Input& ForGathering() {
    if (next_ > 0 && next_ * 2 >= input_.keys.size()) {
      input_.keys.erase(0, next_);
      next_ = 0;
    }
    return input_;
  }

  bool Buffered() const { return next_ < input_.keys.size(); }
  std::optional<std::uint8_t> Take() {
    if (!Buffered()) return std::nullopt;
    return static_cast<std::uint8_t>(input_.keys[next_++]);
  }
  void DropAll() { next_ = input_.keys.size(); }
  std::string_view Unread() const { return std::string_view(input_.keys).substr(next_); }

  // True once Ctrl-Break was pressed; taking it clears it.
  bool TakeBreak() {
    const bool pressed = input_.break_pressed;
    input_.break_pressed = false;
    return pressed;
  }

 private:
  host::Input input_;
  std::size_t next_ = 0;  // the first key not yet taken
};

}  // namespace dos::detail
