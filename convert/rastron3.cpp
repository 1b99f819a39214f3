// RASTRON3: 384 x 120 BMP pictures to .BMF.
#include "fixed_converter.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("RASTRON3", argc, argv,
                             [] { convert::FixedConverter(convert::kRastron3); });
}
