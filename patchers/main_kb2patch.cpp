// KB2PATCH on the real terminal.
#include "patchers.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("KB2PATCH", argc, argv, patchers::Kb2patch);
}
