# The service layer's and the programs' sources, relative to the project's
# root: one list for the native build and the page's (web/CMakeLists.txt).
set(service_layer_sources
  common/background_io.cpp
  common/cp866.cpp
  common/driver_file.cpp
  common/files.cpp
  common/graphics.cpp
  common/helpers.cpp
  common/key_decoder.cpp
  common/number_reader.cpp
  common/output_file.cpp
  common/row_rle.cpp
  common/services.cpp)
set(viewer_sources viewer/glyadelo.cpp viewer/view_decoder.cpp)
set(player_sources player/frames.cpp player/kolobrod.cpp player/timing.cpp)
# Without the row packer's vector kernels, which each build picks for its processor.
set(convert_sources
  convert/encoder.cpp
  convert/fixed_converter.cpp
  convert/pereliva.cpp
  convert/row_packer.cpp)
set(patcher_sources
  patchers/dsgpatch.cpp
  patchers/dsgquick.cpp
  patchers/itdpatch.cpp
  patchers/kb2patch.cpp
  patchers/patch_tools.cpp)
