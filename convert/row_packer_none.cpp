// Builds for processors with no vector kernel use the plain packer.
#include "convert/row_packer.h"

namespace convert::packing {

std::span<const Kernels* const> VectorKernels() {
  return {};
}

}  // namespace convert::packing
