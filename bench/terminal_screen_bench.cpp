// What KOLOBROD's show costs a terminal that shows its screen: the real
// program in a pseudo-terminal with no display, the terminal's answers
// typed as kitty, xterm as a VT340 (sixels) and a terminal of cells give
// them, every byte it is sent timed from the outside, and the CPU the
// program used. Then the show in 160 x 60 cells alone, each screen read
// back from the bytes as they come and matched to the script's, for how
// far behind the program's time the screens reach the terminal. Then the
// show's cells worked out here and by libchafa, and single screens beside
// `chafa -f symbols`; and one full screen as sixels by this program's
// encoder and by libchafa's, side by side.
//
//   terminal_screen_bench
#include <chafa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "formats/palette.h"
#include "host/scripted/scripted_host.h"
#include "host/terminal_screen/cells.h"
#include "host/terminal_screen/pictures.h"
#include "player/frames.h"
#include "player/script.h"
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
  unsigned short rows = 25, columns = 80;
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// The screen after each step of the script, as the player draws it, and
// the moment of each in the show (ms: the waits of the steps before it).
struct ScriptedScreen {
  host::ScreenPixels screen;
  int moment;
};
std::vector<ScriptedScreen> ScriptedScreens() {
  std::vector<ScriptedScreen> screens;
  host::ScriptedHost scripted;
  dos::RunProgram(scripted, "KOLOBROD", {"KOLOBROD"}, [&] {
    int driver = 0, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    int moment = 0;
    for (const player::Step& step : player::kScript) {
      player::ShowFrame(step.frame, step.x, step.y);
      screens.push_back({dos::gfx::ScreenPixels(), moment});
      for (const player::Action& action : step.then) {
        if (action.what == player::Then::Wait) moment += action.value;
      }
    }
  });
  return screens;
}

// The smallest area holding every pixel that differs between `a` and `b`.
host::Area Changed(const host::ScreenPixels& a, const host::ScreenPixels& b) {
  host::Area area{host::kScreenWidth, host::kScreenHeight, -1, -1};
  for (int y = 0; y < host::kScreenHeight; ++y) {
    for (int x = 0; x < host::kScreenWidth; ++x) {
      if (a[y * host::kScreenWidth + x] == b[y * host::kScreenWidth + x]) continue;
      area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x),
              std::max(area.bottom, y)};
    }
  }
  return area;
}

// One run of the show: the first screen, the largest later update (the
// bytes that come together, with less than 30 ms between them) and the
// bytes per second over the show.
void Show(const Terminal& terminal, const std::filesystem::path& folder) {
  kit::WriteDriverFile(folder);
  kit::Options options = kit::InFolder(folder);
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  options.environment.insert(options.environment.end(), terminal.environment.begin(),
                             terminal.environment.end());
  options.rows = terminal.rows;
  options.columns = terminal.columns;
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
  std::printf("%-34s %10zu %10zu %10zu %10.0f %8.2f\n", terminal.what, bursts.front(),
              *std::max_element(bursts.begin() + 1, bursts.end()), total, total / seconds,
              CpuSeconds(player.usage()));
}

// The show in 160 x 60 cells of 256 colours, alone: each read taken as a
// terminal takes it, and the moment each of the script's screens is seen
// whole set against its moment in the show.
void Lateness(const std::filesystem::path& folder) {
  constexpr int kRows = 60, kColumns = 160;
  std::vector<std::vector<kit::HalfCells>> wanted;
  std::vector<int> moments;
  for (const ScriptedScreen& scripted : ScriptedScreens()) {
    host::terminal_screen::CellGrid grid(kColumns, kRows, host::terminal_screen::CellColours::k256,
                                         formats::palette::kStandardPalette);
    grid.Update(scripted.screen, host::kWholeScreen);
    std::vector<kit::HalfCells> cells;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        cells.push_back({grid.At(column, row).upper, grid.At(column, row).lower});
      }
    }
    if (!wanted.empty() && wanted.back() == cells) continue;  // the same to see
    if (!moments.empty() && moments.back() == scripted.moment) {
      wanted.back() = std::move(cells);  // shown at the same moment: only the last is seen
      continue;
    }
    wanted.push_back(std::move(cells));
    moments.push_back(scripted.moment);
  }
  kit::WriteDriverFile(folder);
  kit::Options options = kit::InFolder(folder);
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM"};
  options.rows = kRows;
  options.columns = kColumns;
  kit::Process player("KOLOBROD", options);
  if (!player.WaitForOutput("\x1b[c", 10s)) return;
  player.Type("\x1b[?1;2c");
  const std::size_t asked = player.output().size();
  player.WaitForOutput("\x01", 40s);
  player.Type(" ");
  player.Wait(15s);
  kit::CellTerminal terminal(kRows, kColumns);
  std::size_t seen = 0, next = 0;
  std::vector<double> offsets;  // when each screen was seen, less its moment (ms)
  Clock::time_point start{};
  for (const auto& read : player.reads()) {
    const std::size_t from = seen;
    seen += read.bytes;
    if (seen <= asked) continue;
    if (start == Clock::time_point{}) start = read.at;
    terminal.Take(std::string_view(player.output())
                      .substr(std::max(from, asked), seen - std::max(from, asked)));
    for (std::size_t k = next; k < wanted.size(); ++k) {
      if (terminal.cells() != wanted[k]) continue;
      const double at = std::chrono::duration<double, std::milli>(read.at - start).count();
      offsets.push_back(at - moments[k]);
      next = k + 1;
      break;
    }
  }
  if (offsets.empty()) {
    std::printf("\nno screen of the show was seen whole\n");
    return;
  }
  const double earliest = *std::min_element(offsets.begin(), offsets.end());
  std::vector<double> late;
  for (double offset : offsets) late.push_back(offset - earliest);
  std::sort(late.begin(), late.end());
  std::printf(
      "\nthe show in 160 x 60 cells, alone: %zu of its %zu screens seen whole, behind the "
      "program's time by at most %.1f ms (median %.1f ms); CPU %.2f s\n",
      late.size(), wanted.size(), late.back(), late[late.size() / 2], CpuSeconds(player.usage()));
}

// The show's 92 screens in 160 x 60 cells of 240 colours: worked out and
// written here (only where each changed), and by libchafa as the cells
// were before (the whole screen, then every cell), in CPU and bytes.
void CellsSideBySide() {
  constexpr int kRows = 60, kColumns = 160;
  const auto screens = ScriptedScreens();
  const auto& palette = formats::palette::kStandardPalette;
  using host::terminal_screen::CellColours;
  std::size_t our_bytes = 0, chafa_bytes = 0;
  auto start = Clock::now();
  {
    host::terminal_screen::CellGrid grid(kColumns, kRows, CellColours::k256, palette);
    host::terminal_screen::CellWriter writer(CellColours::k256, true);
    writer.Cleared(kColumns, kRows);
    host::ScreenPixels before{};
    for (const ScriptedScreen& scripted : screens) {
      const host::Area changed = Changed(before, scripted.screen);
      before = scripted.screen;
      if (changed.right < 0) continue;
      grid.Update(scripted.screen, changed);
      our_bytes += writer.Write(grid, 0, 0).size();
    }
  }
  const double our_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  start = Clock::now();
  {
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_HALF);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, kColumns, kRows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
    chafa_canvas_config_set_symbol_map(config, symbols);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    gchar* envp[] = {const_cast<gchar*>("TERM=xterm-256color"), nullptr};
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    std::vector<std::uint8_t> rgb(host::kScreenWidth * host::kScreenHeight * 3);
    for (const ScriptedScreen& scripted : screens) {
      for (std::size_t i = 0; i < scripted.screen.size(); ++i) {
        const auto& colour = palette[scripted.screen[i] & 15];
        rgb[i * 3] = colour.red;
        rgb[i * 3 + 1] = colour.green;
        rgb[i * 3 + 2] = colour.blue;
      }
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), host::kScreenWidth,
                                   host::kScreenHeight, host::kScreenWidth * 3);
      GString* printed = chafa_canvas_print(canvas, info);
      chafa_bytes += printed->len;
      g_string_free(printed, TRUE);
    }
    chafa_term_info_unref(info);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
  }
  const double chafa_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("\nthe show's 92 screens in 160 x 60 cells, 240 colours    CPU ms      bytes\n");
  std::printf("%-52s %8.1f %10zu\n", "here, only what changed", our_ms, our_bytes);
  std::printf("%-52s %8.1f %10zu\n", "libchafa, each screen whole", chafa_ms, chafa_bytes);
}

// One screen in cells, whole, as the program sends it and as `chafa -f
// symbols` prints the same picture at the same size.
void OneScreenBesideChafa(const char* what, const host::ScreenPixels& screen,
                          const std::filesystem::path& folder) {
  using host::terminal_screen::CellColours;
  const auto& palette = formats::palette::kStandardPalette;
  tools::Pixels pixels;
  pixels.width = host::kScreenWidth;
  pixels.height = host::kScreenHeight;
  pixels.colours.assign(screen.begin(), screen.end());
  const auto png = tools::EncodePng(pixels);
  const auto file = folder / "screen.png";
  kit::WriteFile(file, png);
  const struct {
    const char* colours;
    CellColours ours;
    const char* theirs;
  } kinds[] = {{"240", CellColours::k256, "240"},
               {"24 bits", CellColours::kTrue, "full"},
               {"16", CellColours::k16, "16"}};
  for (const auto& [rows, columns] : {std::pair{60, 160}, {25, 67}}) {
    for (const auto& kind : kinds) {
      host::terminal_screen::CellGrid grid(columns, rows, kind.ours, palette);
      host::terminal_screen::CellWriter writer(kind.ours, true);
      std::string ours = writer.Background() + "\x1b[2J";
      writer.Cleared(columns, rows);
      grid.Update(screen, host::kWholeScreen);
      ours += writer.Write(grid, 0, 0);
      const std::string theirs =
          kit::Capture("chafa -f symbols --stretch --animate off --polite on -c " +
                       std::string(kind.theirs) + " --size " + std::to_string(columns) + "x" +
                       std::to_string(rows) + " " + file.string() + " 2>/dev/null");
      std::printf("%-22s %3d x %-3d %-8s %10zu %10zu\n", what, columns, rows, kind.colours,
                  ours.size(), theirs.size());
    }
  }
}

void SixelsSideBySide() {
  const auto sample = kit::ReadFile(std::string(BIN_DIR) + "/SAMPLE.BMN");
  const tools::Pixels pixels = tools::ScreenOf(sample);
  host::ScreenPixels screen{};
  std::copy(pixels.colours.begin(), pixels.colours.end(), screen.begin());
  const auto& palette = formats::palette::kStandardPalette;
  auto start = Clock::now();
  const std::string ours =
      host::terminal_screen::SixelPicture(screen, palette, {}, {0, 0, 640, 480});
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
      {"cells, 160 x 60, 256 colours", "\x1b[?1;2c", {}, 60, 160},
      {"cells, 160 x 60, 16 colours", "\x1b[?1;2c", {"TERM=linux"}, 60, 160},
  };
  std::printf(
      "KOLOBROD's show (34.7 s)      first screen  largest update  bytes  bytes/s  CPU s\n");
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
  {
    kit::TempFolder folder;
    Lateness(folder.path());
  }
  CellsSideBySide();
  if (std::system("command -v chafa >/dev/null") == 0) {
    std::printf("\none screen in cells, whole     size     colours   here  chafa -f symbols\n");
    const auto sample = kit::ReadFile(std::string(BIN_DIR) + "/SAMPLE.BMN");
    const tools::Pixels pixels = tools::ScreenOf(sample);
    host::ScreenPixels screen{};
    std::copy(pixels.colours.begin(), pixels.colours.end(), screen.begin());
    OneScreenBesideChafa("the sample", screen, folders.front()->path());
    OneScreenBesideChafa("the show's last screen", ScriptedScreens().back().screen,
                         folders.front()->path());
  }
  while (!folders.empty()) folders.pop_back();  // the last made goes first
  SixelsSideBySide();
  return 0;
}
