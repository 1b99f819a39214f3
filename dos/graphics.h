// The 640 x 480, 16-colour graphics screen: start-up, lines, status texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace dos::gfx {

inline constexpr int kAutoDetect = 0;
inline constexpr int kVga = 9;
inline constexpr int kVgaHigh = 2;

void InitGraph(int& driver, int& mode, std::string_view driver_path);
int GraphStatus();  // reading it resets it to 0
std::string GraphStatusText(int code);
void SetPenColor(int colour);
void MovePenTo(int x, int y);
void DrawLineTo(int x, int y);
void DrawLine(int x1, int y1, int x2, int y2);
// Row `y` from its left edge, a pixel of each colour given (0..15; at most
// the screen's width), as the lines of a row of runs would draw it; the
// pen is left where it was.
void DrawRowPixels(int y, std::span<const std::uint8_t> colours);
int ScreenMaxY();
void CloseGraphics();

// The drawn screen, for tests and benchmarks.
const host::ScreenPixels& ScreenPixels();

}  // namespace dos::gfx
