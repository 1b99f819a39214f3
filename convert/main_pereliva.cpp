// PERELIVA on the real terminal.
#include "pereliva.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("PERELIVA", argc, argv, convert::Pereliva);
}
