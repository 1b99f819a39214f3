// The cartoon's pictures as drawing code. The story: a bun rolls away from
// the old couple's cottage, past the hare, the wolf and the bear in the
// forest (the bear wakes and growls), sings its song on a stump in a
// clearing, and meets the fox, who asks it onto her nose and swallows it.
//
// Band frames are drawn from the same scene as the full picture under them
// and keep only their band, so nothing jumps when they repaint it.
#include "tools/build/art.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "formats/row_rle.h"
#include "player/frame_geometry.h"

namespace tools::art {
namespace {

using namespace formats::rle;

class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill)
      : width_(width), height_(height), pixels_(width * height, fill) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t at(int x, int y) const { return pixels_[y * width_ + x]; }

  void Dot(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * width_ + x] = colour;
  }
  void Box(int x0, int y0, int x1, int y1, int colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Dot(x, y, colour);
  }
  void Line(int x0, int y0, int x1, int y1, int colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Dot(x0, y0, colour);
      if (x0 == x1 && y0 == y1) return;
      const int doubled = 2 * error;
      if (doubled >= dy) error += dy, x0 += sx;
      if (doubled <= dx) error += dx, y0 += sy;
    }
  }
  // A filled ellipse; with `outline`, a one-pixel rim of that colour.
  void Oval(int cx, int cy, int rx, int ry, int colour, int outline = -1) {
    for (int y = cy - ry; y <= cy + ry; ++y) {
      for (int x = cx - rx; x <= cx + rx; ++x) {
        if (!Inside(x - cx, y - cy, rx, ry)) continue;
        const bool rim =
            outline >= 0 &&
            (!Inside(x - cx - 1, y - cy, rx, ry) || !Inside(x - cx + 1, y - cy, rx, ry) ||
             !Inside(x - cx, y - cy - 1, rx, ry) || !Inside(x - cx, y - cy + 1, rx, ry));
        Dot(x, y, rim ? outline : colour);
      }
    }
  }
  // A filled triangle.
  void Triangle(int ax, int ay, int bx, int by, int cx, int cy, int colour) {
    const int x0 = std::min({ax, bx, cx}), x1 = std::max({ax, bx, cx});
    const int y0 = std::min({ay, by, cy}), y1 = std::max({ay, by, cy});
    const auto side = [](int px, int py, int qx, int qy, int x, int y) {
      return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const int a = side(ax, ay, bx, by, x, y), b = side(bx, by, cx, cy, x, y),
                  c = side(cx, cy, ax, ay, x, y);
        if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) Dot(x, y, colour);
      }
    }
  }
  // Copies a picture in, leaving its `clear` colour out.
  void Paste(const Canvas& other, int left, int top, int clear) {
    for (int y = 0; y < other.height(); ++y)
      for (int x = 0; x < other.width(); ++x)
        if (other.at(x, y) != clear) Dot(left + x, top + y, other.at(x, y));
  }

 private:
  static bool Inside(int dx, int dy, int rx, int ry) {
    // Scaled by the radii, with a half-pixel margin so small ovals are round.
    const long long a = 4LL * dx * dx * ry * ry + 4LL * dy * dy * rx * rx;
    return a <= 4LL * rx * rx * ry * ry + 2LL * (rx * rx + ry * ry);
  }
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// A 3 x 5 pixel font for the few letters the cartoon writes.
void Letter(Canvas& canvas, char letter, int left, int top, int colour) {
  static constexpr std::string_view kShapes[] = {
      "K"
      "1.1"
      "11."
      "1.."
      "11."
      "1.1",  // К
      "O"
      ".1."
      "1.1"
      "1.1"
      "1.1"
      ".1.",  // О
      "H"
      "1.1"
      "1.1"
      "111"
      "1.1"
      "1.1",  // Н
      "E"
      "111"
      "1.."
      "11."
      "1.."
      "111",  // Е
      "C"
      "1.1"
      "1.1"
      "1.1"
      "1.1"
      "111",  // Ц (its tail is added below)
      "!"
      ".1."
      ".1."
      ".1."
      "..."
      ".1.",
  };
  for (std::string_view shape : kShapes) {
    if (shape[0] != letter) continue;
    for (int i = 0; i < 15; ++i)
      if (shape[1 + i] == '1') canvas.Dot(left + i % 3, top + i / 3, colour);
  }
  if (letter == 'C') canvas.Dot(left + 3, top + 5, colour);
}

// The hero: a round brown bun with a face. `turn` rolls its face round
// (0..5), `mouth`: 0 smile, 1 open (singing), 2 surprised.
void Bun(Canvas& c, int cx, int cy, int r, int turn = 0, int mouth = 0, int look = 0) {
  c.Oval(cx, cy, r, r, Brown, Black);
  c.Oval(cx - r / 3, cy - r / 3, std::max(1, r / 3), std::max(1, r / 4), LightRed);  // crust shine
  c.Dot(cx - r / 2, cy - r / 2, White);
  static constexpr int kTurnX[6] = {0, 2, 3, 0, -3, -2};
  static constexpr int kTurnY[6] = {0, -1, 1, 3, 1, -1};
  const int fx = cx + kTurnX[turn % 6] * r / 8, fy = cy + kTurnY[turn % 6] * r / 8;
  const int eye = std::max(2, r / 3);
  c.Dot(fx - eye / 2 - 1 + look, fy - 1, White);
  c.Dot(fx + eye / 2 + look, fy - 1, White);
  c.Dot(fx - eye / 2 + look, fy - 1, Black);
  c.Dot(fx + eye / 2 + 1 + look, fy - 1, Black);
  if (r >= 6) {
    c.Dot(fx - eye / 2 + look, fy - 2, Black);
    c.Dot(fx + eye / 2 + 1 + look, fy - 2, Black);
  }
  if (mouth == 1) {
    c.Oval(fx + look, fy + 2 + r / 6, std::max(1, r / 4), std::max(1, r / 5), Red, Black);
  } else if (mouth == 2) {
    c.Dot(fx + look, fy + 2, Black);
    c.Dot(fx + look, fy + 3, Black);
  } else {
    c.Line(fx - r / 4 + look, fy + 2, fx + look, fy + 3, Black);
    c.Line(fx + look, fy + 3, fx + r / 4 + look, fy + 2, Black);
  }
  c.Dot(fx - eye, fy + 1, LightRed);
  c.Dot(fx + eye + 1, fy + 1, LightRed);
}

// --- The movable sprites, 23 x 26 on see-through Yellow ----------------------

Canvas Sprite() {
  return Canvas(23, 26, Yellow);
}

Canvas Grandpa() {
  Canvas c = Sprite();
  c.Oval(11, 18, 7, 7, Blue, Black);       // shirt
  c.Box(6, 23, 16, 25, DarkGray);          // trousers
  c.Oval(11, 7, 5, 5, LightRed, Black);    // face
  c.Oval(11, 12, 5, 4, White, LightGray);  // beard
  c.Box(6, 1, 16, 3, Brown);               // cap
  c.Dot(9, 6, Black), c.Dot(13, 6, Black);
  c.Line(18, 10, 20, 25, Brown);  // walking stick
  return c;
}

Canvas Grandma() {
  Canvas c = Sprite();
  c.Triangle(11, 9, 3, 25, 19, 25, Red);    // dress
  c.Box(7, 17, 15, 22, White);              // apron
  c.Oval(11, 7, 5, 5, LightRed, Black);     // face
  c.Triangle(5, 6, 11, 0, 17, 6, Magenta);  // headscarf
  c.Box(5, 4, 17, 5, Magenta);
  c.Dot(9, 7, Black), c.Dot(13, 7, Black);
  c.Line(9, 10, 13, 10, Red);
  c.Oval(18, 20, 3, 2, LightGray, DarkGray);  // rolling pin in hand
  return c;
}

Canvas Hare() {
  Canvas c = Sprite();
  c.Oval(8, 2, 1, 5, White, DarkGray);  // ears
  c.Oval(13, 2, 1, 5, White, DarkGray);
  c.Dot(8, 1, LightMagenta), c.Dot(13, 1, LightMagenta);
  c.Oval(11, 10, 5, 4, White, DarkGray);      // head
  c.Oval(11, 19, 6, 6, LightGray, DarkGray);  // body
  c.Oval(11, 20, 3, 3, White);
  c.Dot(9, 9, Black), c.Dot(13, 9, Black);
  c.Dot(11, 11, LightMagenta);
  c.Oval(4, 24, 3, 1, White, DarkGray);  // feet
  c.Oval(18, 24, 3, 1, White, DarkGray);
  return c;
}

Canvas Wolf() {
  Canvas c = Sprite();
  c.Oval(11, 19, 7, 6, DarkGray, Black);  // body
  c.Oval(11, 20, 3, 4, LightGray);
  c.Triangle(5, 2, 7, 9, 10, 5, DarkGray);  // ears
  c.Triangle(17, 2, 15, 9, 12, 5, DarkGray);
  c.Oval(11, 9, 6, 5, DarkGray, Black);          // head
  c.Triangle(8, 10, 14, 10, 11, 15, LightGray);  // muzzle
  c.Dot(11, 14, Black);
  c.Dot(8, 8, LightRed), c.Dot(14, 8, LightRed);  // hungry eyes
  c.Dot(10, 15, White), c.Dot(12, 15, White);     // fangs
  c.Line(18, 22, 22, 17, DarkGray);               // tail
  return c;
}

Canvas Bear() {
  Canvas c = Sprite();
  c.Oval(11, 18, 9, 7, Brown, Black);  // body
  c.Oval(11, 19, 4, 4, LightRed);
  c.Oval(5, 3, 2, 2, Brown, Black);  // ears
  c.Oval(17, 3, 2, 2, Brown, Black);
  c.Oval(11, 8, 7, 6, Brown, Black);      // head
  c.Oval(11, 11, 3, 2, LightRed, Black);  // snout
  c.Dot(11, 10, Black);
  c.Dot(8, 7, Black), c.Dot(14, 7, Black);
  return c;
}

Canvas Fox() {
  Canvas c = Sprite();
  c.Oval(17, 21, 5, 3, Red, Black);  // tail
  c.Oval(20, 20, 2, 2, White);
  c.Oval(10, 19, 6, 6, LightRed, Black);  // body
  c.Oval(10, 21, 3, 3, White);
  c.Triangle(4, 1, 5, 7, 9, 5, LightRed);  // ears
  c.Triangle(16, 1, 15, 7, 11, 5, LightRed);
  c.Oval(10, 8, 6, 4, LightRed, Black);    // head
  c.Triangle(6, 9, 14, 9, 10, 14, White);  // muzzle
  c.Dot(10, 13, Black);
  c.Dot(7, 7, Green), c.Dot(13, 7, Green);  // sly green eyes
  return c;
}

// The bun rolling: the same bun with its face turned on.
Canvas RollingBun(int turn) {
  Canvas c = Sprite();
  c.Oval(11, 24, 8, 1, DarkGray);  // shadow
  Bun(c, 11, 14, 10, turn, turn % 3 == 2 ? 1 : 0);
  return c;
}

// A green tick: the bun got away from this one.
Canvas Tick() {
  Canvas c = Sprite();
  for (int w = 0; w < 3; ++w) {
    c.Line(2 + w, 14, 8 + w, 22, Black);
    c.Line(8 + w, 22, 20 + w, 3, Black);
    c.Line(3 + w, 14, 8 + w, 21, LightGreen);
    c.Line(8 + w, 21, 20 + w, 4, LightGreen);
  }
  return c;
}

// A red warning sign: the fox is near.
Canvas Warning() {
  Canvas c = Sprite();
  c.Triangle(11, 1, 0, 24, 22, 24, Black);
  c.Triangle(11, 4, 3, 22, 19, 22, LightRed);
  c.Box(10, 9, 12, 16, White);
  c.Box(10, 19, 12, 20, White);
  return c;
}

// --- The opening picture: the old couple's cottage, in every colour ---------

Canvas Cottage() {
  Canvas c(60, 50, Blue);
  c.Box(0, 0, 59, 8, Black);  // night sky, going light
  c.Box(0, 9, 59, 17, Blue);
  c.Box(0, 18, 59, 27, LightBlue);
  c.Oval(50, 8, 4, 4, Yellow, White);  // moon
  c.Dot(8, 3, White), c.Dot(20, 6, LightCyan), c.Dot(33, 2, White);
  c.Box(0, 38, 59, 49, Green);  // meadow
  c.Box(0, 38, 59, 39, LightGreen);
  c.Dot(5, 44, LightMagenta), c.Dot(52, 46, LightMagenta), c.Dot(44, 42, Yellow);
  c.Box(10, 22, 42, 40, Brown);  // log walls
  for (int y = 24; y <= 40; y += 3) c.Line(10, y, 42, y, Black);
  c.Triangle(6, 23, 26, 9, 46, 23, Red);  // roof
  c.Line(6, 23, 26, 9, LightRed), c.Line(26, 9, 46, 23, LightRed);
  c.Box(34, 8, 38, 15, DarkGray);  // chimney
  c.Oval(38, 5, 3, 2, LightGray), c.Oval(42, 2, 2, 1, LightGray);
  c.Box(15, 27, 24, 35, Black);  // window, lit
  c.Box(16, 28, 23, 34, Yellow);
  c.Line(19, 28, 19, 34, Brown), c.Line(16, 31, 23, 31, Brown);
  c.Box(29, 27, 37, 40, Black);  // door
  c.Box(30, 28, 36, 40, Cyan);
  c.Dot(35, 34, Yellow);
  c.Box(22, 32, 27, 33, LightCyan);  // the windowsill with the bun cooling
  Bun(c, 25, 29, 3);
  c.Line(47, 40, 51, 30, Brown);  // a fence
  c.Line(53, 40, 55, 30, Brown);
  c.Line(45, 34, 58, 34, Brown);
  c.Dot(2, 47, White), c.Dot(3, 46, LightCyan);
  c.Dot(12, 45, Magenta), c.Dot(40, 47, Magenta);  // violets in the grass
  return c;
}

// --- The lower right scene: the forest path, the bear, then the fox ----------

enum class BearPose { Asleep, Peeking, Awake, HeadUp, Growl, Roar, Gone };

struct ForestScene {
  BearPose bear = BearPose::Asleep;
  bool bun_at_edge = false;
  int fox = 0;  // 0: no fox; 1: the fox comes; 2: the fox bends to the bun; 3..8: she talks
};

void ForestBackground(Canvas& c) {
  for (int y = 0; y < 44; ++y) c.Box(0, y, 112, y, y < 14 ? Blue : y < 30 ? LightBlue : LightCyan);
  c.Oval(92, 12, 6, 6, Yellow, White);  // the sun going down
  for (int x : {4, 30, 58, 84, 106}) {  // fir trees behind
    c.Triangle(x, 8, x - 9, 46, x + 9, 46, Green);
    c.Triangle(x, 8, x - 4, 24, x + 4, 24, LightGreen);
    c.Box(x - 1, 46, x + 1, 50, Brown);
  }
  c.Box(0, 48, 112, 139, Green);  // the forest floor
  for (int x = 3; x < 113; x += 9) c.Dot(x, 52 + x % 7, LightGreen);
  for (int y = 104; y < 140; ++y) {  // the path, wider nearer
    const int half = (y - 100) / 2 + 8;
    c.Box(56 - half, y, 56 + half, y, Brown);
  }
  for (int x = 40; x < 80; x += 7) c.Dot(x, 120 + x % 5, DarkGray);
  c.Oval(100, 126, 10, 6, LightGray, DarkGray);  // a stone
  c.Oval(12, 128, 9, 5, Green, Black);           // a bush
  c.Dot(8, 126, LightRed), c.Dot(14, 125, LightRed);
}

void DrawBear(Canvas& c, BearPose pose) {
  if (pose == BearPose::Gone) return;
  c.Oval(52, 92, 38, 14, Brown, Black);  // lying body, always the same
  c.Oval(70, 98, 8, 4, LightRed);
  const bool up = pose >= BearPose::HeadUp;
  const int hx = 22, hy = up ? 70 : 80;          // the head, lifted when awake
  c.Oval(hx - 11, hy - 11, 4, 4, Brown, Black);  // ears
  c.Oval(hx + 11, hy - 11, 4, 4, Brown, Black);
  c.Oval(hx - 11, hy - 11, 2, 2, LightRed);
  c.Oval(hx + 11, hy - 11, 2, 2, LightRed);
  c.Oval(hx, hy, 15, 12, Brown, Black);
  c.Oval(hx, hy + 6, 7, 5, LightRed, Black);  // snout
  c.Oval(hx, hy + 3, 2, 1, Black);            // nose
  const int ey = hy - 3;
  if (pose == BearPose::Asleep) {
    c.Line(hx - 8, ey, hx - 4, ey, Black), c.Line(hx + 4, ey, hx + 8, ey, Black);
  } else if (pose == BearPose::Peeking) {
    c.Line(hx - 8, ey, hx - 4, ey, Black), c.Box(hx + 4, ey - 1, hx + 8, ey, Black);
    c.Dot(hx + 6, ey - 1, White);
  } else {
    for (int side : {-6, 6}) {
      c.Oval(hx + side, ey, 2, 2, White, Black);
      c.Dot(hx + side + 1, ey, Black);
    }
    if (pose >= BearPose::Growl) {  // angry brows
      c.Line(hx - 9, ey - 5, hx - 3, ey - 3, Black);
      c.Line(hx + 9, ey - 5, hx + 3, ey - 3, Black);
    }
  }
  if (pose == BearPose::Growl) {
    c.Oval(hx, hy + 10, 4, 2, Red, Black);
    c.Dot(hx - 2, hy + 9, White), c.Dot(hx + 2, hy + 9, White);
  } else if (pose == BearPose::Roar) {
    c.Oval(hx, hy + 11, 6, 5, Red, Black);
    c.Box(hx - 3, hy + 7, hx - 2, hy + 8, White), c.Box(hx + 2, hy + 7, hx + 3, hy + 8, White);
    c.Line(hx + 18, hy - 2, hx + 24, hy - 6, White);  // the roar
    c.Line(hx + 18, hy + 2, hx + 26, hy + 2, White);
    c.Line(hx + 18, hy + 6, hx + 24, hy + 10, White);
  } else if (pose != BearPose::Asleep && pose != BearPose::Peeking) {
    c.Line(hx - 3, hy + 10, hx + 3, hy + 10, Black);
  } else {
    c.Oval(hx + 20, hy - 16, 2, 2, White, LightGray);  // snoring
    c.Oval(hx + 26, hy - 22, 3, 3, White, LightGray);
  }
  c.Oval(hx - 6, 97, 6, 4, Brown, Black);  // paws
  c.Oval(hx + 10, 98, 6, 4, Brown, Black);
}

void DrawBigFox(Canvas& c, int pose) {
  // Sitting on the path, turned to the bun at the right.
  c.Oval(30, 122, 22, 8, Red, Black);  // the tail round her feet
  c.Oval(48, 126, 6, 4, White, Black);
  c.Oval(22, 100, 14, 24, LightRed, Black);  // body
  c.Oval(24, 106, 7, 14, White);
  c.Oval(16, 124, 5, 3, LightRed, Black), c.Oval(30, 125, 5, 3, LightRed, Black);
  const bool bending = pose >= 2;
  const int hx = bending ? 22 : 20, hy = bending ? 60 : 58;
  c.Triangle(hx - 13, hy - 20, hx - 10, hy - 4, hx - 3, hy - 9, LightRed);  // ears
  c.Triangle(hx + 11, hy - 20, hx + 9, hy - 4, hx + 2, hy - 9, LightRed);
  c.Triangle(hx - 11, hy - 16, hx - 9, hy - 7, hx - 5, hy - 10, Black);
  c.Triangle(hx + 9, hy - 16, hx + 8, hy - 7, hx + 4, hy - 10, Black);
  c.Oval(hx, hy, 12, 10, LightRed, Black);                              // head
  c.Triangle(hx - 6, hy + 2, hx + 18, hy + 5, hx - 2, hy + 10, White);  // snout to the right
  c.Oval(hx + 17, hy + 4, 2, 2, Black);                                 // nose
  // Eyes and mouth: what she says changes them (frames 48..53).
  const int talk = pose >= 3 ? pose - 3 : -1;
  const bool wink = talk == 2 || talk == 5;
  c.Oval(hx - 4, hy - 3, 2, 2, LightGreen, Black);
  c.Dot(hx - 3, hy - 3, Black);
  if (wink) {
    c.Box(hx + 3, hy - 4, hx + 7, hy - 2, LightRed);
    c.Line(hx + 3, hy - 3, hx + 7, hy - 3, Black);
  } else {
    c.Oval(hx + 5, hy - 3, 2, 2, LightGreen, Black);
    c.Dot(hx + 6, hy - 3, Black);
  }
  if (talk == 0 || talk == 3) {
    c.Oval(hx + 8, hy + 8, 4, 2, Red, Black);  // talking
  } else if (talk == 1 || talk == 4) {
    c.Oval(hx + 8, hy + 8, 3, 1, Red, Black);
    c.Dot(hx + 12, hy + 11, LightMagenta);  // licking her lips
  } else {
    c.Line(hx + 3, hy + 8, hx + 12, hy + 7, Black);  // a sly smile
  }
  if (talk >= 0) {  // her words, in hearts
    c.Oval(hx + 14, hy - 14, 2, 2, LightMagenta);
    c.Oval(hx + 10, hy - 19 + talk % 2, 1, 1, LightMagenta);
  }
}

Canvas Forest(const ForestScene& scene) {
  Canvas c(113, 140, Black);
  ForestBackground(c);
  DrawBear(c, scene.bear);
  if (scene.fox > 0) DrawBigFox(c, scene.fox);
  if (scene.bun_at_edge) Bun(c, 104, 70, 8, 0, scene.bear >= BearPose::Growl ? 2 : 0, -1);
  if (scene.fox > 0) Bun(c, scene.fox >= 2 ? 62 : 86, 114, 9, 0, 0, -1);
  return c;
}

// --- The upper right scene: the clearing with the stump -----------------------

struct ClearingScene {
  int bird = 0;           // wing position of the bird in the sky: 0 level, 1 up, 2 down
  bool fox_ears = false;  // the fox's ears show above the bushes
  int bun = -1;           // the bun rolling along the log: 0..4, 5 on the stump
  int song = -1;          // the fox in the grass while the bun sings: 0..6, 7 out
};

void ClearingBackground(Canvas& c, bool with_log = true) {
  for (int y = 0; y < 60; ++y) c.Box(0, y, 112, y, y < 20 ? Blue : y < 42 ? LightBlue : LightCyan);
  c.Oval(14, 12, 7, 7, Yellow, White);      // the sun
  c.Oval(84, 22, 12, 4, White, LightGray);  // clouds
  c.Oval(96, 18, 8, 4, White);
  c.Oval(50, 50, 40, 10, Green, Black);  // a hill behind
  c.Box(0, 58, 112, 149, Green);         // the meadow
  for (int x = 2; x < 113; x += 6) c.Line(x, 149, x + 2, 143 - x % 5, LightGreen);
  for (int x : {4, 22, 40, 58, 76, 94}) c.Oval(x, 64, 10, 6, Green, Black);  // bushes
  for (int x : {10, 48, 88}) c.Dot(x, 62, LightMagenta);
  if (!with_log) return;
  c.Box(30, 88, 80, 92, Brown);  // the fallen log the bun rolls along
  c.Line(30, 88, 80, 88, Black), c.Line(30, 92, 80, 92, Black);
  c.Box(81, 80, 92, 96, Brown);  // the stump
  c.Oval(86, 80, 6, 2, LightRed, Black);
  c.Dot(86, 80, Brown);
}

void DrawBird(Canvas& c, int wings) {
  const int x = 60, y = 30;
  c.Oval(x, y, 4, 2, DarkGray, Black);
  c.Dot(x + 4, y - 1, Black), c.Dot(x + 5, y - 1, Brown);
  const int tip = wings == 1 ? -6 : wings == 2 ? 5 : 0;
  c.Line(x - 1, y - 1, x - 8, y - 1 + tip, Black);
  c.Line(x + 1, y - 1, x + 7, y - 1 + tip, Black);
}

void DrawSinging(Canvas& c, int song) {
  // The bun sings on its log; the fox's head rises out of the tall grass.
  const int rise = song >= 7 ? 24 : song * 2;
  const int hx = 30, hy = 136 - rise;
  c.Triangle(hx - 12, hy - 16, hx - 9, hy - 2, hx - 3, hy - 7, LightRed);
  c.Triangle(hx + 10, hy - 16, hx + 8, hy - 2, hx + 2, hy - 7, LightRed);
  if (song >= 2) {
    c.Oval(hx, hy + 4, 11, 9, LightRed, Black);
    c.Triangle(hx - 5, hy + 6, hx + 16, hy + 8, hx - 1, hy + 13, White);
    c.Oval(hx + 15, hy + 8, 1, 1, Black);
    c.Oval(hx - 4, hy + 1, 2, 2, LightGreen, Black);
    c.Oval(hx + 4, hy + 1, 2, 2, LightGreen, Black);
  }
  for (int x = 0; x < 87; x += 4) c.Line(x, 149, x + 1, 139, LightGreen);  // the tall grass
  // Notes of the song in the air above the bun (bun is on the strip above).
  if (song < 7) {
    const int nx = 60 + (song % 3) * 6, ny = 112 + (song % 2) * 3;
    c.Oval(nx, ny + 6, 2, 1, White, Black);
    c.Line(nx + 2, ny, nx + 2, ny + 6, Black);
    c.Line(nx + 2, ny, nx + 5, ny + 2, Black);
  }
}

Canvas Clearing(const ClearingScene& scene) {
  Canvas c(113, 150, Black);
  ClearingBackground(c);
  DrawBird(c, scene.bird);
  if (scene.fox_ears) {
    c.Triangle(14, 50, 17, 64, 24, 59, LightRed);
    c.Triangle(36, 50, 34, 64, 27, 59, LightRed);
    c.Dot(22, 63, LightGreen), c.Dot(28, 63, LightGreen);
  }
  if (scene.bun >= 0) {
    const int x = scene.bun >= 5 ? 68 : 36 + scene.bun * 8;
    Bun(c, x, 80, 7, scene.bun % 6, scene.song >= 0 && scene.song < 7 ? 1 : 0,
        scene.song >= 7 ? -2 : 0);
  }
  if (scene.song >= 0) DrawSinging(c, scene.song);
  return c;
}

// --- The end: the fox's big head in the clearing --------------------------------

struct EndingScene {
  int tail = 0;      // her tail at the bottom: 0, 1, 2 (frames 55, 56 sweep it)
  int jaw = -1;      // -1 closed with the bun on her nose; 0 wide open, 1..4 closing
  int tongue = -1;   // licking her chops: 0..3
  int the_end = -1;  // the end written in the sky: 0..2 (the stars twinkle)
};

// The fox's big head in profile, her snout pointing up to the right. The
// jaw moves only within lines 56..81 and columns 0..88, where frames 59 to
// 63 repaint; her tongue only within lines 85..97 (frames 64, 70 to 72).
void DrawFoxHead(Canvas& c, const EndingScene& scene) {
  // The tail, low on the right (frames 55 and 56 sweep it).
  const int sweep = scene.tail * 6;
  c.Oval(92 - sweep / 2, 134 - sweep, 18, 9, Red, Black);
  c.Oval(104 - sweep / 2, 130 - sweep, 6, 5, White);
  // Chest and shoulders.
  c.Oval(34, 128, 30, 20, LightRed, Black);
  c.Oval(40, 132, 16, 12, White);
  // Ears.
  c.Triangle(10, 72, 15, 44, 30, 66, LightRed);
  c.Triangle(14, 68, 16, 52, 26, 65, Black);
  c.Triangle(26, 66, 34, 42, 46, 68, LightRed);
  c.Triangle(30, 65, 34, 50, 41, 66, Black);
  // Head, cheek fur, eye.
  c.Oval(30, 86, 26, 21, LightRed, Black);
  c.Oval(26, 75, 17, 7, Red);
  c.Triangle(6, 88, 28, 106, 9, 103, White);
  c.Oval(38, 100, 15, 7, White);
  c.Oval(36, 80, 5, 4, LightGreen, Black);
  c.Box(36, 77, 36, 83, Black);
  c.Line(29, 73, 43, 75, Black);
  // The shadow under her snout (frame 60 draws it back with a black line).
  c.Line(60, 82, 88, 82, Black);
  // Upper snout, from her brow to the nose tip, nearly level.
  c.Triangle(44, 58, 88, 60, 50, 70, LightRed);
  c.Triangle(88, 60, 88, 64, 50, 70, LightRed);
  c.Line(44, 58, 88, 60, Black);
  c.Oval(87, 62, 2, 2, Black);
  // Lower jaw: shut along the snout, or dropped open (0) and closing.
  const int open = scene.jaw < 0 ? 0 : 4 - scene.jaw;  // 4 wide .. 0 shut
  const int tip_x = 86 - open * 2, tip_y = 66 + open * 4;
  if (open > 0) {
    c.Triangle(50, 70, 88, 64, tip_x, tip_y, Black);  // inside her mouth
    c.Triangle(56, 70, 84, 66, tip_x - 3, tip_y - 2, Red);
    for (int x : {62, 70, 78}) c.Dot(x, 67 - (x - 62) / 8, White);  // teeth
  }
  c.Triangle(50, 70, tip_x, tip_y, 52, 78, LightRed);
  c.Triangle(52, 78, tip_x, tip_y, tip_x - 10, std::min(tip_y + 4, 81), LightRed);
  c.Line(50, 70, tip_x, tip_y, Black);
  c.Line(52, 78, tip_x - 10, std::min(tip_y + 4, 81), Black);
  for (int whisker : {0, 3, 6}) c.Line(56, 88 + whisker, 76, 86 + whisker * 2, DarkGray);
  // The bun: on her nose, then thrown up and falling into her mouth.
  if (scene.jaw < 0) {
    Bun(c, 84, 52, 7, 0, 1);
  } else if (scene.jaw < 4) {
    Bun(c, 80 - scene.jaw * 7, 72 - scene.jaw, 5, scene.jaw, 2);  // in, down her throat
  }
  if (scene.tongue >= 0) {  // licking her chops
    const int x = 50 + scene.tongue * 7;
    c.Oval(x, 90, 4, 3, LightMagenta, Red);
  }
}

Canvas Ending(const EndingScene& scene) {
  Canvas c(113, 150, Black);
  ClearingBackground(c, false);
  DrawBird(c, 0);
  DrawFoxHead(c, scene);
  if (scene.the_end >= 0) {  // the end, written in the sky
    c.Box(0, 0, 112, 39, Blue);
    for (int x = 3; x < 113; x += 11) {
      c.Dot(x, 3 + x % 13 * 2, (x + scene.the_end) % 3 ? White : LightCyan);
    }
    const std::string_view word = "KOHEC";
    for (int i = 0; i < static_cast<int>(word.size()); ++i) {
      Canvas small(5, 7, Black);
      Letter(small, word[i], 0, 0, Yellow);
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) {
          if (small.at(x, y) == Yellow) {
            c.Box(14 + i * 18 + x * 3, 10 + y * 3, 16 + i * 18 + x * 3, 12 + y * 3, Yellow);
          }
        }
      }
    }
  }
  return c;
}

// --- Frames ---------------------------------------------------------------------

Picture FromCanvas(const Canvas& canvas, int width, int height, int first_row, int last_row,
                   int top_offset = 0, int left_offset = 0) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(width * height);
  picture.row_used.resize(height);
  for (int y = 0; y < height; ++y) {
    picture.row_used[y] = y >= first_row && y <= last_row;
    for (int x = 0; x < width; ++x) {
      picture.pixels[y * width + x] = canvas.at(left_offset + x, top_offset + y);
    }
  }
  return picture;
}

// A fixed frame cut from its scene: the scene's top line is `scene_top`.
Picture FromScene(int frame, const Canvas& scene, int scene_top) {
  const player::FrameGeometry geometry = *player::GeometryOf(frame);
  const int top_line = geometry.y - geometry.height + 1;
  return FromCanvas(scene, geometry.width, geometry.height, geometry.first_line - top_line,
                    geometry.last_line - top_line, top_line - scene_top, geometry.x - 527);
}

Picture FromSprite(const Canvas& sprite) {
  return FromCanvas(sprite, sprite.width(), sprite.height(), 0, sprite.height() - 1);
}

constexpr int kForestTop = 340, kClearingTop = 0;

}  // namespace

Picture DrawFrame(int frame) {
  switch (frame) {
    case 1:
      return FromCanvas(Cottage(), 60, 50, 0, 49);
    case 2:
      return FromSprite(Grandpa());
    case 3:
      return FromSprite(Grandma());
    case 4:
      return FromSprite(Hare());
    case 5:
      return FromSprite(Wolf());
    case 6:
      return FromSprite(Bear());
    case 7:
      return FromSprite(Fox());
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return FromSprite(RollingBun(frame - 8));
    case 44:
      return FromSprite(Tick());
    case 45:
      return FromSprite(Warning());
    case 23:
      return FromScene(frame, Forest({}), kForestTop);
    case 25:
      return FromScene(frame, Forest({BearPose::Asleep, true}), kForestTop);
    case 18:
      return FromScene(frame, Forest({BearPose::Peeking, true}), kForestTop);
    case 24:
      return FromScene(frame, Forest({BearPose::Awake, true}), kForestTop);
    case 19:
      return FromScene(frame, Forest({BearPose::HeadUp, true}), kForestTop);
    case 20:
      return FromScene(frame, Forest({BearPose::Growl, true}), kForestTop);
    case 21:
      return FromScene(frame, Forest({BearPose::Roar, true}), kForestTop);
    case 46:
      return FromScene(frame, Forest({BearPose::Gone, false, 1}), kForestTop);
    case 47:
      return FromScene(frame, Forest({BearPose::Gone, false, 2}), kForestTop);
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
      return FromScene(frame, Forest({BearPose::Gone, false, frame - 45}), kForestTop);
    case 26:
      return FromScene(frame, Clearing({}), kClearingTop);
    case 27:
      return FromScene(frame, Clearing({1}), kClearingTop);
    case 28:
      return FromScene(frame, Clearing({2}), kClearingTop);
    case 29:
      return FromScene(frame, Clearing({2, true}), kClearingTop);
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
      return FromScene(frame, Clearing({0, false, frame - 30}), kClearingTop);
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
      return FromScene(frame, Clearing({0, false, 5, frame - 35}), kClearingTop);
    case 42:
      return FromScene(frame, Clearing({0, false, 5, 7}), kClearingTop);
    case 43:
      return FromScene(frame, Clearing({0, false, 5, 7}), kClearingTop);
    case 54:
      return FromScene(frame, Ending({}), kClearingTop);
    case 55:
      return FromScene(frame, Ending({1}), kClearingTop);
    case 56:
      return FromScene(frame, Ending({2}), kClearingTop);
    case 59:
      return FromScene(frame, Ending({0, 0}), kClearingTop);
    case 60:
    case 61:
    case 62:
    case 63:
      return FromScene(frame, Ending({0, frame - 59}), kClearingTop);
    case 64:
      return FromScene(frame, Ending({0, 4, 0}), kClearingTop);
    case 70:
    case 71:
    case 72:
      return FromScene(frame, Ending({0, 4, frame - 69}), kClearingTop);
    case 73:
    case 74:
    case 75:
      return FromScene(frame, Ending({0, 4, -1, frame - 73}), kClearingTop);
    default:
      return {};
  }
}

Picture DrawExtraRows() {
  // Two rows of the forest's edge above the bun's patch, stored but never drawn.
  const Canvas scene = Forest({BearPose::Asleep, true});
  return FromCanvas(scene, 19, 2, 0, 1, 43, 94);
}

}  // namespace tools::art
