// The viewer program GLYADELO.
#pragma once

namespace viewer {

// The whole program, from the first wait to the exit.
void Glyadelo();

}  // namespace viewer
