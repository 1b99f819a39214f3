// The four save-game patchers, each a whole program.
#pragma once

namespace patchers {

void Itdpatch();
void Kb2patch();
void Dsgpatch();
void Dsgquick();

// DSGQUICK's exit code when standard input ends before an answer: no file is changed.
inline constexpr int kNoAnswerExitCode = 1;

}  // namespace patchers
