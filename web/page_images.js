// The page's half of img2bmn's decoder: a picture decoded by the browser's
// own image decoder, as the page would show it (turned upright by its EXIF
// orientation), with no colour management (as the native decoder has none)
// and its alpha as the file gives it. `frame` is the frame of an animation
// as it is shown, the frames before it beneath; `scale` (1, 2, 4 or 8)
// shrinks it that many times each way (rounded up) before its pixels are
// read, so that a large photograph is not copied whole into the tool. Resolves to
// { width, height, pixels } (RGBA rows from the top); rejects with the
// browser's words.
'use strict';

const DECODING = { colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image' };

async function decodePicture(bytes, type, frame, scale) {
  let bitmap;
  if (frame > 0) {
    if (typeof ImageDecoder === 'undefined') throw new Error('this browser cannot decode one frame of an animation');
    const decoder = new ImageDecoder({ data: bytes, type, colorSpaceConversion: 'none', preferAnimation: true });
    try {
      const { image } = await decoder.decode({ frameIndex: frame, completeFramesOnly: true });
      try {
        bitmap = await createImageBitmap(image, DECODING);
      } finally {
        image.close();
      }
    } finally {
      decoder.close();
    }
  } else {
    bitmap = await createImageBitmap(new Blob([bytes], { type }), DECODING);
  }
  // Halved as often as it is scaled, each time by the browser's plainest
  // filter, which averages each 2 x 2 block: nearest to a JPEG decoder's
  // own scaling, which the native tool has.
  for (let left = scale; left > 1; left /= 2) {
    const whole = bitmap;
    bitmap = await createImageBitmap(whole, {
      ...DECODING, resizeWidth: Math.ceil(whole.width / 2), resizeHeight: Math.ceil(whole.height / 2), resizeQuality: 'low',
    });
    whole.close();
  }
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true, colorSpace: 'srgb' });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const pixels = context.getImageData(0, 0, width, height).data;
  return { width, height, pixels };
}
