// The interactive converter PERELIVA.
#pragma once

namespace convert {

void Pereliva();

}  // namespace convert
