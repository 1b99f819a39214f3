// ITDPATCH on the real terminal.
#include "patchers.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("ITDPATCH", argc, argv, patchers::Itdpatch);
}
