// DSGPATCH on the real terminal.
#include "patchers.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("DSGPATCH", argc, argv, patchers::Dsgpatch);
}
