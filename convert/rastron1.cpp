// RASTRON1: 256 x 400 BMP pictures to .BMX.
#include "fixed_converter.h"
#include "real_host.h"

int main(int argc, char** argv) {
  return host::RunOnRealHost("RASTRON1", argc, argv,
                             [] { convert::FixedConverter(convert::kRastron1); });
}
