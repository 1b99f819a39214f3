// What both decoders (GdkPixbuf's natively, the browser's on the page)
// stand on: see decoding.h.
#include "tools/decoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

// libjpeg's header needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <webp/decode.h>

#include "tools/import.h"

namespace tools {

// The scale a decoder is asked to decode at (1/2, 1/4, 1/8: the JPEG
// decoder's own, and libwebp's rescaling as it decodes) that still leaves at
// least twice the pixels of `fit` each way, whichever way up the picture
// turns.
int DecoderScale(const ImageFacts& facts, const Box* fit) {
  if (fit == nullptr) return 1;
  const Box upright = FittedSize(facts.width, facts.height, *fit);
  const Box turned = FittedSize(facts.height, facts.width, *fit);
  const std::uint32_t want_width = 2u * std::max(upright.width, turned.height);
  const std::uint32_t want_height = 2u * std::max(upright.height, turned.width);
  int scale = 1;
  while (scale < 8 && (facts.width + 2 * scale - 1) / (2 * scale) >= want_width &&
         (facts.height + 2 * scale - 1) / (2 * scale) >= want_height) {
    scale *= 2;
  }
  return scale;
}

// Whether a JPEG's picture data reaches its last block: decoded at an
// eighth of its size by libjpeg-turbo (the decoder beneath GdkPixbuf), which
// says when a scan ends early; GdkPixbuf would fill the rest in grey and not
// say. False with `why` in words.
bool JpegDataIsWhole(const ImageSource& file, std::string& why) {
  struct Guard {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool cut;
    char message[JMSG_LENGTH_MAX];
  };
  // The file read a piece at a time; past its end, an end-of-image marker,
  // as libjpeg's own sources give.
  struct Source {
    jpeg_source_mgr manager;
    const ImageSource* file;
    std::uint64_t at;
    std::vector<std::uint8_t>* buffer;
    std::span<const std::uint8_t> piece;
  };
  Guard guard{};
  std::vector<std::uint8_t> buffer;
  Source source{{}, &file, 0, &buffer, {}};
  source.manager.init_source = [](j_decompress_ptr) {};
  source.manager.term_source = [](j_decompress_ptr) {};
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.fill_input_buffer = [](j_decompress_ptr info) -> boolean {
    Source* self = reinterpret_cast<Source*>(info->src);
    static constexpr JOCTET kEnd[] = {0xFF, JPEG_EOI};
    self->piece = self->file->Read(self->at, 1 << 16, *self->buffer);
    self->at += self->piece.size();
    if (self->piece.empty()) {
      WARNMS(info, JWRN_JPEG_EOF);
      self->piece = kEnd;
    }
    info->src->next_input_byte = self->piece.data();
    info->src->bytes_in_buffer = self->piece.size();
    return TRUE;
  };
  source.manager.skip_input_data = [](j_decompress_ptr info, long count) {
    while (count > static_cast<long>(info->src->bytes_in_buffer)) {
      count -= static_cast<long>(info->src->bytes_in_buffer);
      info->src->fill_input_buffer(info);
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= count;
  };
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&guard.manager);
  guard.manager.error_exit = [](j_common_ptr common) {
    Guard* self = reinterpret_cast<Guard*>(common->err);
    (*common->err->format_message)(common, self->message);
    std::longjmp(self->jump, 1);
  };
  guard.manager.emit_message = [](j_common_ptr common, int level) {
    Guard* self = reinterpret_cast<Guard*>(common->err);
    const int code = common->err->msg_code;
    if (level < 0 && (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF || code == JWRN_MUST_RESYNC))
      self->cut = true;
  };
  // Nothing here may need a destructor: a failure comes back by longjmp.
  if (setjmp(guard.jump) != 0) {
    jpeg_destroy_decompress(&info);
    why = std::string("the JPEG cannot be decoded: ") + guard.message;
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &source.manager;
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height && !guard.cut) {
    jpeg_read_scanlines(&info, row, 1);
  }
  if (!guard.cut) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (guard.cut) why = "truncated: the JPEG's picture data ends before its last block";
  return !guard.cut;
}

// Whether a lossy WebP's bitstream reaches its last macroblock: decoded
// by libwebp (the decoder beneath GdkPixbuf's loader) at an eighth of its size,
// given its data a piece at a time, which waits for more where it ends
// early; the loader would leave the rest unpainted and not say (a lossless
// one it refuses). False with `why` in words.
bool WebpDataIsWhole(const ImageSource& file, const ImageFacts& facts, std::string& why) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    why = "the WebP cannot be decoded: no libwebp of this version";
    return false;
  }
  std::vector<std::uint8_t> buffer;
  // The chunk whole, its own header first.
  const std::size_t start = facts.webp_lossy_at - 8, length = facts.webp_lossy_length + 8;
  const auto header = file.Read(start, 32, buffer);
  int width = 0, height = 0;
  if (!WebPGetInfo(header.data(), header.size(), &width, &height)) {
    why = "a WebP with a damaged frame header";
    return false;
  }
  config.options.use_scaling = 1;
  config.options.scaled_width = (width + 7) / 8;
  config.options.scaled_height = (height + 7) / 8;
  config.options.no_fancy_upsampling = 1;
  config.output.colorspace = MODE_RGB;
  std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> decoder(WebPIDecode(nullptr, 0, &config),
                                                                 WebPIDelete);
  VP8StatusCode status = decoder ? VP8_STATUS_SUSPENDED : VP8_STATUS_OUT_OF_MEMORY;
  for (std::size_t at = 0; at < length && status == VP8_STATUS_SUSPENDED;) {
    const auto piece = file.Read(start + at, std::min<std::size_t>(1 << 16, length - at), buffer);
    if (piece.empty()) break;
    status = WebPIAppend(decoder.get(), piece.data(), piece.size());
    at += piece.size();
  }
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_OK) return true;
  why = status == VP8_STATUS_SUSPENDED
            ? "truncated: the WebP's picture data ends before its last block"
            : "the WebP's picture data cannot be decoded";
  return false;
}

// Either decoder's, from memory.
bool DecodeImage(std::span<const std::uint8_t> file, const Box* fit, Rgba& image,
                 std::string& why) {
  return DecodeImage(ImageSource(file), fit, image, why);
}

bool PlanDecoding(const ImageSource& file, const Box* fit, DecodePlan& plan, std::string& why) {
  ImageFacts& facts = plan.facts;
  if (!CheckImage(file, facts, why)) return false;
  const char* name = FormatName(facts.format);
  if (facts.width == 0 || facts.height == 0) {
    why = std::string("a ") + name + " of no pixels";
    return false;
  }
  const bool scales = facts.format == ImageFormat::kJpeg || facts.format == ImageFormat::kWebp;
  plan.scale = scales ? DecoderScale(facts, fit) : 1;
  plan.across = (std::uint64_t{facts.width} + plan.scale - 1) / plan.scale;
  plan.down = (std::uint64_t{facts.height} + plan.scale - 1) / plan.scale;
  // Within the budget (at most 2^28 pixels), each side fits an int.
  if (!WithinDecodeBudget(facts.width, facts.height, plan.across * plan.down, file.size(), why)) {
    return false;
  }
  if (fit == nullptr && (facts.width > kMaxSide || facts.height > kMaxSide)) {
    why = "too large: " + std::to_string(facts.width) + " x " + std::to_string(facts.height) +
          " pixels, and a row-RLE picture has at most " + std::to_string(kMaxSide) +
          " on a side (let it be fitted)";
    return false;
  }
  if ((facts.format == ImageFormat::kJpeg && !JpegDataIsWhole(file, why)) ||
      (facts.webp_lossy_length != 0 && !WebpDataIsWhole(file, facts, why))) {
    if (file.failed()) why = file.failure();
    return false;
  }
  return true;
}

std::vector<GivenPiece> GivenToDecoder(const ImageFacts& facts, std::uint64_t size) {
  if (facts.format == ImageFormat::kGif) {
    const std::uint32_t width = facts.gif_decoder_width, height = facts.gif_decoder_height;
    std::vector<GivenPiece> given(4);
    given[0] = {0, 6, {}};
    given[1].own = {std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
                    std::uint8_t(height >> 8)};
    given[2] = {10, facts.gif_first_frame_end - 10, {}};
    given[3].own = {0x3B};
    return given;
  }
  if (facts.format == ImageFormat::kWebp && facts.webp_first_frame_end != 0) {
    const std::uint32_t riff = static_cast<std::uint32_t>(facts.webp_first_frame_end - 8);
    std::vector<GivenPiece> given(2);
    given[0].own = {'R',
                    'I',
                    'F',
                    'F',
                    std::uint8_t(riff),
                    std::uint8_t(riff >> 8),
                    std::uint8_t(riff >> 16),
                    std::uint8_t(riff >> 24)};
    given[1] = {8, facts.webp_first_frame_end - 8, {}};
    return given;
  }
  std::vector<GivenPiece> given(1);
  given[0] = {0, size, {}};
  return given;
}

// Where none of a GIF's first frame's images draws (each clipped to the
// screen), the logical screen's background: painted into that frame's
// RGBA rows, `width` x `height`, `stride` bytes apart.
void PaintUndrawn(const ImageFacts& facts, std::uint8_t* pixels, int width, int height,
                  int stride) {
  if (!facts.has_background) return;
  std::vector<bool> drawn(std::size_t(width) * height);
  for (std::size_t i = 0; i < facts.gif_first_frame_images; ++i) {
    const ImageFacts::GifImage& image = facts.gif_images[i];
    const std::uint32_t right = std::min<std::uint32_t>(width, image.left + image.width);
    const std::uint32_t bottom = std::min<std::uint32_t>(height, image.top + image.height);
    for (std::uint32_t y = image.top; y < bottom; ++y) {
      for (std::uint32_t x = image.left; x < right; ++x) drawn[std::size_t(y) * width + x] = true;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (drawn[std::size_t(y) * width + x]) continue;
      std::uint8_t* pixel = pixels + std::size_t(y) * stride + std::size_t(x) * 4;
      pixel[0] = facts.background.red;
      pixel[1] = facts.background.green;
      pixel[2] = facts.background.blue;
      pixel[3] = 255;
    }
  }
}

}  // namespace tools
