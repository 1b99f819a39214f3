// The scripted host's virtual clock jumps straight to each deadline or key.
#include "scripted_host.h"

#include <algorithm>

namespace host {

void ScriptedHost::Type(std::string_view keys, std::int64_t at_micros) {
  arrivals_.push_back({at_micros, std::string(keys)});
  // Deliver and WaitUntil look only at the front, so the earliest arrival must be there. The
  // stable sort keeps keys typed for the same moment in the order of the calls.
  std::stable_sort(arrivals_.begin(), arrivals_.end(),
                   [](const Arrival& a, const Arrival& b) { return a.micros < b.micros; });
}

void ScriptedHost::PressBreak(std::int64_t at_micros) {
  // An arrival without keys is the mark for a break; Deliver turns it into break_pending_.
  Type("", at_micros);
}

std::string ScriptedHost::keys_left() const {
  std::string left = buffered_;
  for (const Arrival& arrival : arrivals_) left += arrival.keys;
  return left;
}

void ScriptedHost::Deliver() {
  while (!arrivals_.empty() && arrivals_.front().micros <= now_) {
    if (arrivals_.front().keys.empty()) {
      break_pending_ = true;
    } else {
      buffered_ += arrivals_.front().keys;
    }
    arrivals_.pop_front();
  }
}

bool ScriptedHost::ConsoleWrite(std::string_view text) {
  if (console_broken_) return false;
  console_ += text;
  return true;
}

void ScriptedHost::ConsoleColours(int, int) {}

void ScriptedHost::ConsoleClear() {
  // The mark is added instead of erasing, so earlier output can still be examined.
  console_ += "<clear>";
}

void ScriptedHost::GatherKeys() {
  Deliver();
}

std::optional<std::uint8_t> ScriptedHost::TakeKey() {
  if (buffered_.empty()) return std::nullopt;
  const auto key = static_cast<std::uint8_t>(buffered_.front());
  buffered_.erase(0, 1);
  return key;
}

bool ScriptedHost::KeyBuffered() {
  return !buffered_.empty();
}

// The signal shows once the virtual clock reaches its moment, and stays on from then.
int ScriptedHost::TerminationSignal() {
  return termination_signal_ != 0 && now_ >= termination_micros_ ? termination_signal_ : 0;
}

bool ScriptedHost::TakeBreak() {
  // A break that is already due is seen even if GatherKeys was not called; keys due by now join
  // the buffer.
  Deliver();
  const bool pending = break_pending_;
  break_pending_ = false;
  return pending;
}

// A test has no one at the keyboard: once the script is used up, nothing comes.
bool ScriptedHost::InputEnded() {
  return arrivals_.empty() && buffered_.empty() && !break_pending_;
}

std::optional<std::uint8_t> ScriptedHost::ReadStdinChar() {
  if (stdin_position_ >= stdin_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(stdin_[stdin_position_++]);
}

// Nothing sleeps: the clock moves forward to the earliest of the deadline, the termination moment
// and, with `wake_on_key`, the next arrival. It never moves back.
void ScriptedHost::WaitUntil(std::int64_t deadline, bool wake_on_key) {
  if (TerminationSignal() != 0) return;
  // An arrival that is due but not yet delivered ends a key wait too; the clock stays put and the
  // next GatherKeys or TakeBreak picks it up.
  const bool arrived = !arrivals_.empty() && arrivals_.front().micros <= now_;
  if (wake_on_key && (!buffered_.empty() || break_pending_ || arrived)) return;
  if (!wake_on_key && deadline != INT64_MAX && deadline > now_) {
    // Only plain waits are scaled: at 1000 with deadline 5000 and scale 0.5, the clock goes to
    // 3000. INT64_MAX stands for no deadline and is left alone.
    deadline = now_ + static_cast<std::int64_t>((deadline - now_) * wait_scale_);
  }
  if (termination_signal_ != 0 && termination_micros_ < deadline) deadline = termination_micros_;
  if (wake_on_key && !arrivals_.empty() && arrivals_.front().micros < deadline) {
    now_ = std::max(now_, arrivals_.front().micros);
  } else if (deadline != INT64_MAX) {
    // Without a deadline, arrival or termination to jump to, the clock stays where it is.
    now_ = std::max(now_, deadline);
  }
}

TimeOfDay ScriptedHost::LocalTime() {
  // The virtual day starts at noon.
  const std::int64_t hundredths = now_ / 10'000;
  const std::int64_t seconds = hundredths / 100;
  // The remainder is taken before 12 is added, so hours run from 12 to 23 and then return to 12.
  // At 3,661,250,000 microseconds the time is 13:01:01.25.
  return {static_cast<int>(12 + seconds / 3600 % 12), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100)};
}

void ScriptedHost::Speaker(double hz) {
  // Silence is recorded only when it ends a tone, so the record never starts with silence or holds
  // two in a row; repeated tones are all kept.
  if (!tones_.empty() && tones_.back().hz == 0 && hz == 0) return;
  if (tones_.empty() && hz == 0) return;
  tones_.push_back({now_, hz});
}

bool ScriptedHost::OpenDisplay(std::string_view title, const Palette&) {
  if (!display_available_) return false;
  display_open_ = true;
  title_ = title;
  return true;
}

void ScriptedHost::ShowScreen(const Screen& screen, const Area&) {
  shown_ = screen;
  ++screens_shown_;
  if (recording_screens_) screen_record_.push_back({now_, screen});
}

void ScriptedHost::CloseDisplay() {
  display_open_ = false;
}

}  // namespace host
