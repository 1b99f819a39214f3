// KOLOBROD on the real terminal and window.
#include "kolobrod.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("KOLOBROD", argc, argv, player::Kolobrod);
}
