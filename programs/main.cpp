// The main of every program: built once per row of the table, with
// PROGRAM_INDEX naming the row.
#include "programs/run_native.h"

int main(int argc, char** argv) {
  // A copy of the row, so that only this program's code is linked in.
  static constexpr programs::Program kProgram = programs::kPrograms[PROGRAM_INDEX];
  return programs::RunNative(kProgram, argc, argv);
}
