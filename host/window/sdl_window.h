// The SDL2 window: the 640 x 480 screen, integer-scaled with its aspect
// kept, and the keys typed into it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/screen_output.h"

namespace host {

class SdlWindow final : public ScreenOutput {
 public:
  explicit SdlWindow(std::function<std::int64_t(std::int64_t)> heard_at);
  ~SdlWindow() override;

  bool Open(std::string_view title, const Palette& palette) override;
  // Called when the window's display connection is lost (the display
  // server ended, the connection was cut); the process then ends with
  // exit code 1, as nothing can be drawn or read from the window again.
  static void (*display_lost)();
  void Close() override;
  bool IsOpen() const override;
  bool CoversTerminal() const override { return false; }
  bool HasOwnKeys() const override { return true; }
  // The display connection, when it can be waited on; else the window is polled.
  int EventDescriptor() const override;
  bool NeedsPolling() const override;
  Request Pump(std::string& keys) override;

 private:
  void Present(const ScreenPixels& shown, const Area& changed) override;
  struct Shown;
  std::unique_ptr<Shown> window_;
};

}  // namespace host
