// What KOLOBROD's show costs a terminal that shows its screen: the real
// program in a pseudo-terminal with no display, the terminal's answers
// typed as kitty, xterm as a VT340 (sixels) and a terminal of cells give
// them, every byte it is sent timed from the outside. Then one full screen
// as sixels by this program's encoder and by libchafa's, side by side.
//
//   terminal_screen_bench
#include <chafa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/palette.h"
#include "host/terminal_screen/pictures.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/terminal_pictures.h"
#include "tests/kit/test_support.h"
#include "tools/export.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Terminal {
  const char* what;
  std::string answers;
  std::vector<std::string> environment;
};

// One run of the show: the first screen, the largest later update (the
// bytes that come together, with less than 30 ms between them) and the
// bytes per second over the show.
void Show(const Terminal& terminal, const std::filesystem::path& folder) {
  kit::WriteDriverFile(folder);
  kit::Options options = kit::InFolder(folder);
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  options.environment.insert(options.environment.end(), terminal.environment.begin(),
                             terminal.environment.end());
  kit::Process player("KOLOBROD", options);
  if (!player.WaitForOutput("\x1b[c", 10s)) {
    std::printf("%s: no questions\n", terminal.what);
    return;
  }
  player.Type(terminal.answers);
  const std::size_t asked = player.output().size();
  player.WaitForOutput("\x01", 40s);  // the whole show and its last wait, read as it comes
  player.Type(" ");
  player.Wait(15s);
  std::vector<std::size_t> bursts;
  Clock::time_point first{}, last{}, previous{};
  std::size_t total = 0, seen = 0;
  for (const auto& read : player.reads()) {
    seen += read.bytes;
    if (seen <= asked) continue;
    if (first == Clock::time_point{}) first = read.at;
    if (bursts.empty() || read.at - previous > 30ms) bursts.push_back(0);
    bursts.back() += read.bytes;
    total += read.bytes;
    previous = last = read.at;
  }
  if (bursts.size() < 2) return;
  const double seconds = std::chrono::duration<double>(last - first).count();
  std::printf("%-34s %10zu %10zu %10zu %10.0f\n", terminal.what, bursts.front(),
              *std::max_element(bursts.begin() + 1, bursts.end()), total, total / seconds);
}

void SixelsSideBySide() {
  const auto sample = kit::ReadFile(std::string(BIN_DIR) + "/SAMPLE.BMN");
  const tools::Pixels pixels = tools::ScreenOf(sample);
  host::ScreenPixels screen{};
  std::copy(pixels.colours.begin(), pixels.colours.end(), screen.begin());
  const auto& palette = formats::palette::kStandardPalette;
  auto start = Clock::now();
  const std::string ours =
      host::terminal_screen::SixelPicture(screen, palette, 1, {0, 0, 640, 480});
  const double our_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  std::vector<std::uint8_t> rgb;
  for (std::uint8_t colour : screen) {
    rgb.insert(rgb.end(), {palette[colour].red, palette[colour].green, palette[colour].blue});
  }
  start = Clock::now();
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
  chafa_canvas_config_set_cell_geometry(config, 8, 8);
  chafa_canvas_config_set_geometry(config, 80, 60);  // 640 x 480 pixels
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), 640, 480, 640 * 3);
  gchar* envp[] = {const_cast<gchar*>("TERM=mlterm"), nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  GString* printed = chafa_canvas_print(canvas, info);
  const double chafa_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const std::string theirs(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);

  const auto wrong = [&](const std::string& sixels) {
    const auto pictures = kit::SixelPictures(sixels);
    if (pictures.empty()) return -1;
    const kit::Picture& picture = pictures.front();
    int count = 0;
    for (int y = 0; y < std::min(picture.height, 480); ++y) {
      for (int x = 0; x < std::min(picture.width, 640); ++x) {
        const formats::palette::Rgb& want = palette[screen[y * 640 + x]];
        const std::uint32_t got = picture.At(x, y);
        const int off = std::max({std::abs(int(got >> 16 & 255) - want.red),
                                  std::abs(int(got >> 8 & 255) - want.green),
                                  std::abs(int(got & 255) - want.blue)});
        count += off > 2;
      }
    }
    return count;
  };
  std::printf("\nthe sample's screen as sixels     bytes        ms   pixels off\n");
  std::printf("%-30s %9zu %9.2f %12d\n", "this program's encoder", ours.size(), our_ms,
              wrong(ours));
  std::printf("%-30s %9zu %9.2f %12d\n", "libchafa", theirs.size(), chafa_ms, wrong(theirs));
}

}  // namespace

int main() {
  const Terminal terminals[] = {
      {"kitty, scale 1 (999 x 700)",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;700;999t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c",
       {}},
      {"kitty, scale 2 (1400 x 1000)",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;1000;1400t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c",
       {}},
      {"xterm -ti vt340 (660 x 520)",
       "\x1b[4;520;660t\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6c",
       {}},
      {"cells, 80 x 25, 256 colours", "\x1b[?1;2c", {}},
      {"cells, 80 x 25, 24-bit colour", "\x1b[?1;2c", {"COLORTERM=truecolor"}},
  };
  std::printf("KOLOBROD's show (34.7 s)      first screen  largest update  bytes  bytes/s\n");
  // The runs go side by side, each in a folder of its own (made here: a
  // temporary folder is also the current one while it lives).
  std::vector<std::unique_ptr<kit::TempFolder>> folders;
  for (std::size_t i = 0; i < std::size(terminals); ++i) {
    folders.push_back(std::make_unique<kit::TempFolder>());
  }
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < std::size(terminals); ++i) {
    runs.emplace_back(Show, std::cref(terminals[i]), folders[i]->path());
  }
  for (std::thread& run : runs) run.join();
  while (!folders.empty()) folders.pop_back();  // the last made goes first
  SixelsSideBySide();
  return 0;
}
