// The scripted host's virtual clock jumps straight to each deadline or key.
#include "host/scripted/scripted_host.h"

#include <algorithm>

namespace host {

void ScriptedHost::Type(std::string_view keys, std::int64_t at_micros) {
  arrivals_.push_back({at_micros, std::string(keys)});
  // Deliver and WaitUntil look only at the front, so the earliest arrival must be there. The
  // stable sort keeps entries for the same moment in the order they were scripted.
  std::stable_sort(arrivals_.begin(), arrivals_.end(),
                   [](const Arrival& a, const Arrival& b) { return a.micros < b.micros; });
}

void ScriptedHost::PressBreak(std::int64_t at_micros) {
  // An entry without keys stands for the break, so Type with an empty string has the same effect.
  Type("", at_micros);
}

std::string ScriptedHost::keys_left() const {
  std::string left = left_;
  // Breaks still waiting add nothing here, as their keys are empty.
  for (const Arrival& arrival : arrivals_) left += arrival.keys;
  return left;
}

void ScriptedHost::Deliver(Input& input) {
  while (!arrivals_.empty() && arrivals_.front().micros <= now_) {
    if (arrivals_.front().keys.empty()) {
      input.break_pressed = true;
    } else {
      input.keys += arrivals_.front().keys;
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
  console_ += "<clear>";
}

void ScriptedHost::GatherInput(Input& input, bool) {
  Deliver(input);
}

int ScriptedHost::TerminationSignal() {
  // Once its moment is reached the signal is reported on every call, not just once.
  return termination_signal_ != 0 && now_ >= termination_micros_ ? termination_signal_ : 0;
}

// A test has no one at the keyboard: once the script is used up, nothing comes.
bool ScriptedHost::InputEnded() {
  return arrivals_.empty();
}

std::optional<std::uint8_t> ScriptedHost::ReadStdinChar() {
  return std::nullopt;  // standard input holds nothing: the keys are typed
}

void ScriptedHost::WaitUntil(std::int64_t deadline, Input& input, bool wake_on_input) {
  if (TerminationSignal() != 0) return;
  // WaitUntil moves the clock but delivers nothing; an arrival already due stays queued until
  // GatherInput, so a key wait must return at once.
  const bool arrived = !arrivals_.empty() && arrivals_.front().micros <= now_;
  if (wake_on_input && (input.break_pressed || arrived)) return;
  if (!wake_on_input && deadline != INT64_MAX && deadline > now_) {
    // Only the remaining time is scaled: at 1000 with deadline 3000 and scale 1.5, the wait ends
    // at 4000.
    deadline = now_ + static_cast<std::int64_t>((deadline - now_) * wait_scale_);
  }
  // Cut after scaling, so that the signal comes at its exact moment; it also ends a wait without a
  // deadline.
  if (termination_signal_ != 0 && termination_micros_ < deadline) deadline = termination_micros_;
  if (wake_on_input && !arrivals_.empty() && arrivals_.front().micros < deadline) {
    now_ = std::max(now_, arrivals_.front().micros);
  } else if (deadline != INT64_MAX) {
    now_ = std::max(now_, deadline);
  }
  // Happens once: with a stall of 2000 at 5000, a wait ending at 6000 wakes at 8000.
  if (now_ >= stall_at_) {
    now_ += stall_length_;
    stall_at_ = INT64_MAX;
  }
}

TimeOfDay ScriptedHost::LocalTime() {
  // The virtual day starts at noon.
  const std::int64_t hundredths = now_ / 10'000;
  const std::int64_t seconds = hundredths / 100;
  // For example, 3,661,500,000 microseconds gives 13:01:01.50.
  return {static_cast<int>(12 + seconds / 3600 % 12), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100)};
}

void ScriptedHost::Speaker(double hz) {
  // Silence is recorded only when it ends a tone; a repeated tone is recorded again.
  if (!tones_.empty() && tones_.back().hz == 0 && hz == 0) return;
  if (tones_.empty() && hz == 0) return;
  tones_.push_back({now_, hz});
}

bool ScriptedHost::OpenScreen(std::string_view title, const Palette&) {
  if (!display_available_) return false;
  display_open_ = true;
  title_ = title;
  return true;
}

void ScriptedHost::ShowScreen(const ScreenPixels& screen, const Area&) {
  shown_ = screen;
  ++screens_shown_;
  if (recording_screens_) screen_record_.push_back({now_, screen});
}

void ScriptedHost::CloseScreen() {
  display_open_ = false;
}

}  // namespace host
