// A host for tests: keys typed on a script, a virtual clock, and a record of
// everything the program showed and sounded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

class ScriptedHost final : public Host {
 public:
  struct ToneChange {
    std::int64_t micros;
    double hz;  // 0 = off
  };

  // Keys (DOS characters) that arrive at the virtual time `at_micros`.
  void Type(std::string_view keys, std::int64_t at_micros = 0);
  // A Ctrl-Break at the virtual time `at_micros`.
  void PressBreak(std::int64_t at_micros = 0);
  void SetDisplayAvailable(bool available) { display_available_ = available; }
  // Plain waits (not key waits) last `scale` times their length, as on a
  // machine whose wait loop runs fast or slow.
  void SetWaitScale(double scale) { wait_scale_ = scale; }
  // The system asks the program to end with `signal_number` at `at_micros`.
  void Terminate(int signal_number, std::int64_t at_micros) {
    termination_signal_ = signal_number;
    termination_micros_ = at_micros;
  }
  void SetConsoleBroken(bool broken) { console_broken_ = broken; }
  // The program is stopped for `length_micros` (a SIGSTOP, a loaded
  // machine) in the first wait that reaches `at_micros`: it wakes that late.
  void Stall(std::int64_t at_micros, std::int64_t length_micros) {
    stall_at_ = at_micros;
    stall_length_ = length_micros;
  }
  // Keeps every screen shown, with its moment (screen_record).
  void RecordScreens() { recording_screens_ = true; }

  // The record.
  struct ShownScreen {
    std::int64_t micros;
    ScreenPixels screen;
  };
  const std::vector<ShownScreen>& screen_record() const { return screen_record_; }
  const std::string& console() const { return console_; }
  const std::vector<ToneChange>& tones() const { return tones_; }
  const ScreenPixels& shown_screen() const { return shown_; }
  int screens_shown() const { return screens_shown_; }
  bool display_open() const { return display_open_; }
  const std::string& display_title() const { return title_; }
  // Keys the program left unread or that were still to come, for checking
  // what a program left behind.
  std::string keys_left() const;

  bool ConsoleWrite(std::string_view text) override;
  void ConsoleColours(int foreground, int background) override;
  void ConsoleClear() override;
  bool ConsoleIsScreen() override { return true; }
  void GatherInput(Input& input, bool read_keys) override;
  void LeaveKeys(std::string_view keys) override { left_ = keys; }
  bool KeysTyped() override { return true; }
  int TerminationSignal() override;
  bool InputEnded() override;
  std::optional<std::uint8_t> ReadStdinChar() override;
  std::int64_t Now() override { return now_; }
  void WaitUntil(std::int64_t deadline, Input& input, bool wake_on_input) override;
  TimeOfDay LocalTime() override;
  void Speaker(double hz) override;
  bool OpenScreen(std::string_view title, const Palette& palette) override;
  void ShowScreen(const ScreenPixels& screen, const Area& changed) override;
  void CloseScreen() override;

 private:
  struct Arrival {
    std::int64_t micros;
    std::string keys;  // empty: a Ctrl-Break
  };
  // The keys and breaks due by now, into `input`.
  void Deliver(Input& input);

  std::int64_t now_ = 0;
  std::deque<Arrival> arrivals_;
  std::string left_;  // what the last program left unread
  bool display_available_ = true;
  double wait_scale_ = 1.0;
  int termination_signal_ = 0;
  std::int64_t termination_micros_ = 0;
  bool display_open_ = false;
  bool console_broken_ = false;
  std::int64_t stall_at_ = INT64_MAX, stall_length_ = 0;
  std::string console_;
  std::vector<ToneChange> tones_;
  ScreenPixels shown_{};
  bool recording_screens_ = false;
  std::vector<ShownScreen> screen_record_;
  int screens_shown_ = 0;
  std::string title_;
};

}  // namespace host
