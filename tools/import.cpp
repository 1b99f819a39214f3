// Decoding through GdkPixbuf, the desktop's own image library (libpng and
// libjpeg-turbo beneath it), checked whole before it is decoded; fitted in
// fit.cpp, its colours found in screen_colours.cpp. See import.h.
#include "tools/import.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "formats/palette.h"
#include "formats/row_rle.h"
#include "tools/decoding.h"
#include "tools/fit.h"
#include "tools/image_check.h"

namespace tools {
namespace {

// GdkPixbuf's objects, let go of with the scope.
template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// The frame a GIF is first seen as: its images up to the first that is
// shown for a while, over the logical screen's background. The iterator's
// own frame (the pixels live as long as `iter`), cut to the file's own
// screen where the decoder was given a larger one, and painted where no
// image draws.
Owned<GdkPixbuf> FirstFrame(GdkPixbufAnimation* animation, const ImageFacts& facts,
                            Owned<GdkPixbufAnimationIter>& iter) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GdkPixbuf's animations still keep GTimeVal
      GTimeVal time = {0, 0};
  iter.reset(gdk_pixbuf_animation_get_iter(animation, &time));
  const std::size_t images = facts.gif_first_frame_images;
  for (std::size_t shown = 1; shown < images; ++shown) {
    g_time_val_add(&time, std::max(1, gdk_pixbuf_animation_iter_get_delay_time(iter.get())) * 1000);
    gdk_pixbuf_animation_iter_advance(iter.get(), &time);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  GdkPixbuf* whole = gdk_pixbuf_animation_iter_get_pixbuf(iter.get());
  const int width = static_cast<int>(facts.width), height = static_cast<int>(facts.height);
  if (whole == nullptr || gdk_pixbuf_get_width(whole) < width ||
      gdk_pixbuf_get_height(whole) < height) {
    return nullptr;
  }
  Owned<GdkPixbuf> owned(gdk_pixbuf_new_subpixbuf(whole, 0, 0, width, height));
  GdkPixbuf* frame = owned.get();
  if (frame == nullptr || !facts.has_background || !gdk_pixbuf_get_has_alpha(frame)) return owned;
  PaintUndrawn(facts, gdk_pixbuf_get_pixels(frame), width, height, gdk_pixbuf_get_rowstride(frame));
  return owned;
}

Rgba RgbaOf(GdkPixbuf* pixbuf) {
  Rgba image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.bytes.resize(std::size_t(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const guchar* from = pixels + std::size_t(y) * stride;
    std::uint8_t* to = image.bytes.data() + std::size_t(y) * image.width * 4;
    for (int x = 0; x < image.width; ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = channels == 4 ? from[3] : 255;
    }
  }
  return image;
}

struct Loading {
  int width = 0, height = 0;  // what the loader is asked to give
};

}  // namespace

bool DecodeImage(const ImageSource& file, const Box* fit, Rgba& image, std::string& why) {
  DecodePlan plan;
  if (!PlanDecoding(file, fit, plan, why)) return false;
  const ImageFacts& facts = plan.facts;
  const char* name = FormatName(facts.format);
  Loading loading{static_cast<int>(plan.across), static_cast<int>(plan.down)};
  GError* error = nullptr;
  Owned<GdkPixbufLoader> loader(
      gdk_pixbuf_loader_new_with_type(FormatSubtype(facts.format), &error));
  if (!loader) {
    why = std::string("no ") + name + " decoder: " + error->message +
          (facts.format == ImageFormat::kWebp ? " (Debian's webp-pixbuf-loader gives one)" : "");
    g_error_free(error);
    return false;
  }
  if (plan.scale > 1) {
    g_signal_connect(loader.get(), "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* self, int, int, gpointer data) {
                       const auto* wanted = static_cast<const Loading*>(data);
                       gdk_pixbuf_loader_set_size(self, wanted->width, wanted->height);
                     }),
                     &loading);
  }
  const std::vector<GivenPiece> given = GivenToDecoder(facts, file.size());
  // Given in pieces, read as they are given: the file is never held whole
  // by img2bmn (a decoder keeps what it needs). Pieces of 64 KiB; the first
  // holds the whole header, which the WebP decoder reads from its first
  // piece. A lossless WebP's decoder starts again with each piece, so its
  // pieces grow twice as large each time: about two decodes in all, not
  // one for each 64 KiB.
  constexpr std::size_t kChunk = 1 << 16;
  const bool growing = facts.format == ImageFormat::kWebp;
  std::size_t limit = kChunk;
  std::vector<std::uint8_t> buffer, staged;
  bool written = true;
  const auto give = [&](std::span<const std::uint8_t> bytes, bool last) {
    while (written && (!bytes.empty() || (last && !staged.empty()))) {
      const std::size_t taken = std::min(limit - staged.size(), bytes.size());
      staged.insert(staged.end(), bytes.begin(), bytes.begin() + taken);
      bytes = bytes.subspan(taken);
      if (staged.size() == limit || (last && bytes.empty())) {
        written = gdk_pixbuf_loader_write(loader.get(), staged.data(), staged.size(), &error);
        staged.clear();
        if (growing) limit *= 2;
      }
    }
  };
  for (const GivenPiece& piece : given) {
    give(piece.own, false);
    for (std::uint64_t at = 0; at < piece.count && written; at += kChunk) {
      const auto part =
          file.Read(piece.at + at, std::min<std::uint64_t>(kChunk, piece.count - at), buffer);
      if (part.empty()) written = false;
      give(part, false);
    }
  }
  give({}, true);
  // Closed also after a failed write, which it then only finishes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  if (file.failed()) {
    if (error != nullptr) g_error_free(error);
    why = file.failure();
    return false;
  }
  if (!written || !closed) {
    why = std::string("the ") + name +
          " cannot be decoded: " + (error != nullptr ? error->message : "damaged data");
    if (error != nullptr) g_error_free(error);
    return false;
  }
  // The decoder's own pixels, held no longer than the loader (and a GIF's
  // iterator) that own them: no second copy of a large picture.
  Owned<GdkPixbufAnimationIter> iter;
  Owned<GdkPixbuf> decoded_pixbuf;
  GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
  if (facts.format == ImageFormat::kGif && animation != nullptr) {
    decoded_pixbuf = FirstFrame(animation, facts, iter);
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
    decoded_pixbuf.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
  }
  if (!decoded_pixbuf) {
    why = std::string("the ") + name + " cannot be decoded";
    return false;
  }
  // Upright, as its EXIF orientation says (the same pixels where it says
  // nothing).
  Owned<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(decoded_pixbuf.get()));
  if (!upright) {
    why = std::string("the ") + name + " cannot be turned upright";
    return false;
  }
  const PixelView pixels{gdk_pixbuf_read_pixels(upright.get()), gdk_pixbuf_get_width(upright.get()),
                         gdk_pixbuf_get_height(upright.get()),
                         gdk_pixbuf_get_rowstride(upright.get()),
                         gdk_pixbuf_get_n_channels(upright.get())};
  const Box fitted = fit != nullptr ? FittedSize(pixels.width, pixels.height, *fit)
                                    : Box{pixels.width, pixels.height};
  // Fitted straight from the decoder's pixels: a large picture is held once.
  image = fitted.width == pixels.width && fitted.height == pixels.height ? RgbaOf(upright.get())
                                                                         : Fit(pixels, *fit);
  return true;
}

}  // namespace tools
