// A box a picture is fitted into: scaled down to fit, its shape kept, never
// scaled up. A box of 0 x 0 leaves it as it is.
#pragma once

namespace tools {

struct Box {
  int width = 0, height = 0;
};

}  // namespace tools
