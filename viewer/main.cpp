// GLYADELO on the real terminal and window.
#include "glyadelo.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("GLYADELO", argc, argv, viewer::Glyadelo);
}
