// The player's main sequence and the script runner.
#include "player/kolobrod.h"

#include "dos/dos.h"
#include "dos/graphics.h"
#include "dos/helpers.h"
#include "player/frames.h"
#include "player/script.h"
#include "player/timing.h"

namespace player {

void PlayScript() {
  for (const Step& step : kScript) {
    ShowFrame(step.frame, step.x, step.y);
    for (const Action& action : step.then) {
      switch (action.what) {
        case Then::Nothing:
          break;
        case Then::Wait:
          PacedDelay(static_cast<std::uint16_t>(action.value));
          break;
        case Then::ToneOn:
          dos::ToneOn(action.value);
          break;
        case Then::ToneOff:
          dos::ToneOff();
          break;
      }
    }
  }
}

void Kolobrod() {
  dos::WriteLine("ВЫЧИСЛЕНИЕ КОЭФФИЦЕНТА ЗАМЕДЛЕНИЯ");
  CalibrateSlowdown();
  dos::StartGraphics();
  dos::ToneOn(100);  // the opening beep
  PacedDelay(100);
  dos::ToneOff();
  PlayScript();
  dos::DrainKeyboard(50);  // keys pressed during the show
  while (!dos::KeyWaiting()) {
  }
  dos::ToneOn(220);  // the closing beep
  PacedDelay(200);
  dos::ToneOff();
  dos::DrainKeyboard(20);  // its first pass takes the key that ended the wait
  dos::gfx::CloseGraphics();
  dos::ExitProgram(0);
}

}  // namespace player
