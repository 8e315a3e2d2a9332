/*
 * Turns a PNG or JPEG file into a Picture holding brightness and opacity for each pixel.
 * read_picture opens the path, refuses anything but a regular file, and reads the first bytes to
 * choose a decoder. It then rewinds and hands the stream to read_png (libpng's simplified API) or
 * decode_jpeg (libjpeg with a setjmp-based error exit). Both decoders reject pictures with no
 * pixels, or with more than kMostPixels, before decoding, and reduce colour to a luma value. JPEG
 * has no alpha, so read_picture fills opacity with 1 afterwards.
 */
#include "synth/image_input.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace {

// Closes the stream on each return from read_picture, including the early ones.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The weights sum to 1, so white (1, 1, 1) gives 1.
float luma(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// The product is taken in long; for example, 5001 x 5000 is 25,005,000 pixels, which is above the
// limit and refused.
bool too_large(long width, long height, std::string& error) {
  if (width <= 0 || height <= 0 || width * height > kMostPixels) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; at most " + std::to_string(kMostPixels) + " are read";
    return true;
  }
  return false;
}

bool read_png(std::FILE* file, Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&image, file) == 0) {
    error = image.message;
    return false;
  }
  // Checked before any pixel buffer is allocated.
  if (too_large(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  // Grey pictures stay grey (and cheaper); everything else is read as RGBA.
  const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Alpha is the last channel in both formats, which is why opacity is read at channels - 1.
  image.format = colour ? PNG_FORMAT_RGBA : PNG_FORMAT_GA;
  const int channels = colour ? 4 : 2;
  // PNG_IMAGE_SIZE depends on the format, so the format must be set before it.
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, as the loop below assumes.
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    error = image.message;
    return false;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  const size_t n = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  picture.brightness.resize(n);
  picture.opacity.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const png_byte* p = pixels.data() + i * static_cast<size_t>(channels);
    picture.brightness[i] =
        colour ? luma(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f) : p[0] / 255.0f;
    picture.opacity[i] = p[channels - 1] / 255.0f;
  }
  return true;
}

// libjpeg reports errors through a callback that must not return: it jumps
// back into read_jpeg, whose locals are all trivially destructible between
// the setjmp and the jump.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->back, 1);
}

// Decodes into rows (brightness per pixel), after the header is checked.
bool decode_jpeg(std::FILE* file, Picture& picture, char* message) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = jpeg_fail;
  err.message[0] = '\0';
  std::vector<float>* out = &picture.brightness;
  // setjmp returns nonzero only when jpeg_fail jumps back; the decoder is then destroyed and its
  // message copied out.
  if (setjmp(err.back) != 0) {
    jpeg_destroy_decompress(&info);
    std::strcpy(message, err.message);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  const long width = info.image_width;
  const long height = info.image_height;
  // The limit is checked from the header alone, before decompression starts.
  if (width <= 0 || height <= 0 || width * height > kMostPixels) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "the picture is %ld x %ld pixels; at most %ld are read",
                  width, height, kMostPixels);
    return false;
  }
  // One-component JPEGs decode as grey and all others as RGB, so channels is 1 or 3.
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const int channels = info.output_components;
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  const size_t n = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  out->resize(n);
  // From the decoder's own pool: freed by jpeg_destroy_decompress on every path.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * channels, 1);
  JSAMPLE* row = rows[0];
  size_t at = 0;
  // One scanline at a time goes through the single-row buffer; at keeps running across rows,
  // giving y * width + x.
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < picture.width; ++x, ++at) {
      const JSAMPLE* p = row + static_cast<ptrdiff_t>(x) * channels;
      (*out)[at] =
          channels == 1 ? p[0] / 255.0f : luma(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool read_picture(const std::string& path, Picture& picture, std::string& error) {
  // Opened in binary mode, since both formats are byte streams.
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  // The first bytes are read twice (to tell the kind, then by the decoder).
  struct stat st;
  // The stream is read twice, so pipes, directories and other non-regular files are refused.
  if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  unsigned char magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file.get());
  std::rewind(file.get());
  picture = Picture{};
  // The full 8-byte PNG signature is required.
  if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) return read_png(file.get(), picture, error);
  // JPEG needs only its first three bytes, FF D8 FF.
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    char message[JMSG_LENGTH_MAX];
    if (!decode_jpeg(file.get(), picture, message)) {
      error = message;
      // A failed decode can leave a partly filled picture, so it is cleared again.
      picture = Picture{};
      return false;
    }
    picture.opacity.assign(picture.brightness.size(), 1.0f);
    return true;
  }
  error = "not a PNG or JPEG picture";
  return false;
}
