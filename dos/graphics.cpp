// Our own frame buffer with clipped lines, shown through the host's window.
#include "dos/graphics.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos/runtime.h"
#include "formats/driver_file.h"

namespace dos::gfx {
namespace {

using dos::detail::Current;
using dos::detail::GraphicsState;

// Draws lines and pixel rows into a buffer of colour numbers in the running program's graphics
// state, and hands the changed area to the host when asked. InitGraph has to succeed before
// anything is shown: it takes the palette from the driver file, opens the host's screen and clears
// the buffer. Drawing clips to the screen and widens one rectangle of changed pixels, which
// PresentScreen passes on. A failed start or close leaves a code that GraphStatus hands out once.
GraphicsState& State() {
  return Current().graphics;
}

// Marks a drawn area (already on the screen) as to be shown.
inline void Touch(GraphicsState& state, int left, int top, int right, int bottom) {
  // With nothing waiting to be shown, the old rectangle is stale and is replaced. Otherwise the
  // two are joined, all edges inclusive: {10, 5, 20, 5} and {15, 8, 30, 8} give {10, 5, 30, 8}.
  if (!state.dirty) {
    state.changed = {left, top, right, bottom};
  } else {
    state.changed = {std::min(state.changed.left, left), std::min(state.changed.top, top),
                     std::max(state.changed.right, right), std::max(state.changed.bottom, bottom)};
  }
  state.dirty = state.dirty_since_poll = true;
}

// The pictures are all horizontal runs, so this is the path that counts.
inline void HorizontalLine(GraphicsState& state, int x1, int x2, int y) {
  if (static_cast<unsigned>(y) >= host::kScreenHeight) return;
  if (x1 > x2) std::swap(x1, x2);
  // This has to come before the clamping: a run from -10 to -5 would become 0 to -5 and mark an
  // inverted rectangle.
  if (x2 < 0 || x1 >= host::kScreenWidth) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, host::kScreenWidth - 1);
  Touch(state, x1, y, x2, y);
  std::uint8_t* pixel = state.screen.data() + y * host::kScreenWidth + x1;
  const auto colour = static_cast<std::uint8_t>(state.colour);
  const int length = x2 - x1 + 1;
  if (length <= 16) {
    for (int i = 0; i < length; ++i) pixel[i] = colour;
  } else {
    std::memset(pixel, colour, length);
  }
}

// Bresenham with both ends drawn; pixels off the screen are skipped, never wrapped.
void AnyLine(GraphicsState& state, int x1, int y1, int x2, int y2) {
  if (y1 == y2) return HorizontalLine(state, x1, x2, y1);
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // `dy` is negative, so this is the balance of both distances. From (0,0) to (3,1) it starts at 2
  // and the pixels are (0,0), (1,0), (2,1), (3,1). Steps off the screen are walked too, so the
  // visible part keeps the whole line's slope.
  int error = dx + dy;
  for (;;) {
    if (x1 >= 0 && x1 < host::kScreenWidth && y1 >= 0 && y1 < host::kScreenHeight) {
      state.screen[y1 * host::kScreenWidth + x1] = static_cast<std::uint8_t>(state.colour);
      Touch(state, x1, y1, x1, y1);
    }
    if (x1 == x2 && y1 == y2) break;
    // Both tests use the error from before the step, so one pass can move in x and y together.
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x1 += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

// A driver file is tiny; anything much longer is no driver file, and is not
// read whole (a link to /dev/zero, a huge file).
constexpr std::size_t kDriverFileReadLimit = 4096;

}  // namespace

void InitGraph(int& driver, int& mode, std::string_view driver_path) {
  GraphicsState& state = State();
  std::string path(driver_path);
  if (!path.empty() && path.back() != '/') path += '/';
  std::string name = path + formats::driver::kDriverFileName;
  // A driver file in the current folder wins; then the one beside the
  // program (a build's bin/), then the one installed with it.
  if (path.empty() && !dos::FileExists(name)) {
    // Each folder is joined to the file name as it stands, so it must end in a slash. If neither
    // has the file, `name` stays the bare file name.
    for (const std::string& folder : {dos::ProgramFolder(), dos::InstalledDataFolder()}) {
      if (!folder.empty() && dos::FileExists(folder + formats::driver::kDriverFileName)) {
        name = folder + formats::driver::kDriverFileName;
        break;
      }
    }
  }
  bool too_long = false;
  const auto bytes = dos::ReadSmallFile(name, kDriverFileReadLimit, too_long);
  // A link that leads nowhere is no driver file there.
  if (!bytes && !dos::FileExists(name)) {
    state.status = -3;
    return;
  }
  // A file that is there but cannot be read, is too long or does not parse gives -4, not -3.
  const auto palette = bytes && !too_long ? formats::driver::ParseDriverFile(*bytes)
                                          : std::optional<host::Palette>();
  if (!palette) {
    state.status = -4;
    return;
  }
  // A screen that is already open is kept: the host is not called again, and the call only clears
  // the picture and resets the pen and status. A failure up to here changes nothing but the
  // status.
  if (!state.open && !Current().host.OpenScreen(dos::ProgramName(), *palette)) {
    state.status = -2;
    return;
  }
  driver = kVga;
  mode = kVgaHigh;
  state.open = true;
  state.screen.fill(0);
  state.colour = 15;
  state.x = state.y = 0;
  state.changed = host::kWholeScreen;
  state.dirty = state.dirty_since_poll = true;
  state.status = 0;
}

int GraphStatus() {
  GraphicsState& state = State();
  const int status = state.status;
  state.status = 0;
  return status;
}

std::string GraphStatusText(int code) {
  const std::string file = formats::driver::kDriverFileName;
  switch (code) {
    case 0:
      return "No error";
    case -1:
      return "(BGI) graphics not installed";
    case -2:
      return "Graphics hardware not detected";
    case -3:
      return "Device driver file not found (" + file + ")";
    case -4:
      return "Invalid device driver file (" + file + ")";
    case -5:
      return "Not enough memory to load driver";
    case -6:
      return "Out of memory in scan fill";
    case -7:
      return "Out of memory in flood fill";
    case -8:
      return "Font file not found ()";
    case -9:
      return "Not enough memory to load font";
    case -10:
      return "Invalid graphics mode for selected driver";
    case -11:
      return "Graphics error";
    case -12:
      return "Graphics I/O error";
    case -13:
      return "Invalid font file ()";
    case -14:
      return "Invalid font number";
    case -18:
      return "Invalid version";
    default:
      return "Graphics error (" + std::to_string(code) + ")";
  }
}

void SetPenColor(int colour) {
  // Keeps the low four bits: 17 becomes 1, and -1 becomes 15.
  State().colour = colour & 15;
}

void MovePenTo(int x, int y) {
  GraphicsState& state = State();
  state.x = x;
  state.y = y;
}

void DrawLineTo(int x, int y) {
  GraphicsState& state = State();
  AnyLine(state, state.x, state.y, x, y);
  // The pen goes to the end asked for even when that is off the screen, so a following line starts
  // from the true point.
  state.x = x;
  state.y = y;
}

void DrawLine(int x1, int y1, int x2, int y2) {
  AnyLine(State(), x1, y1, x2, y2);
}

void DrawRowPixels(int y, std::span<const std::uint8_t> colours) {
  GraphicsState& state = State();
  const auto width = static_cast<int>(std::min<std::size_t>(colours.size(), host::kScreenWidth));
  // An empty row leaves here, before Touch would get a right edge of -1. The cast makes a negative
  // `y` huge, so one test covers both sides.
  if (static_cast<unsigned>(y) >= host::kScreenHeight || width == 0) return;
  Touch(state, 0, y, width - 1, y);
  std::uint8_t* row = state.screen.data() + y * host::kScreenWidth;
  std::memcpy(row, colours.data(), static_cast<std::size_t>(width));
}

int ScreenMaxY() {
  return host::kScreenHeight - 1;
}

// The buffer and the pen stay as they were. Drawing still changes the buffer, but PresentScreen
// shows nothing until InitGraph opens the screen again.
void CloseGraphics() {
  GraphicsState& state = State();
  if (!state.open) {
    state.status = -1;
    return;
  }
  Current().host.CloseScreen();
  state.open = false;
}

const host::ScreenPixels& ScreenPixels() {
  return State().screen;
}

}  // namespace dos::gfx

namespace dos::detail {

void PresentScreen() {
  GraphicsState& state = Current().graphics;
  if (!state.open || !state.dirty) return;
  Current().host.ShowScreen(state.screen, state.changed);
  // `changed` keeps its old value; the next Touch replaces it because `dirty` is false.
  // `dirty_since_poll` is a separate mark and stays set here.
  state.dirty = false;
}

}  // namespace dos::detail
