/*
 * Builds a whole PNG in memory, then writes it in one go. Each row gets a leading zero filter
 * byte, and all rows are zlib-compressed at level 9 into a single IDAT chunk. put32 and chunk
 * frame the signature, IHDR, IDAT and IEND chunks with big-endian lengths and CRCs.
 */
#include "tools/png_writer.h"

#include <zlib.h>

#include <cstdio>

namespace {

// Most significant byte first, so 0x01020304 appends 01 02 03 04.
void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and data but not the length.
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

}  // namespace

bool write_png(const std::string& path, const RgbImage& image) {
  std::string raw;
  // The extra height bytes hold one filter byte per row.
  raw.reserve(image.pixels.size() + static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';  // no filter
    raw.append(
        reinterpret_cast<const char*>(&image.pixels[static_cast<size_t>(y) * image.width * 3]),
        static_cast<size_t>(image.width) * 3);
  }
  // compress2 reads this worst-case capacity and writes back the actual size.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, static_cast<uint32_t>(image.width));
  put32(header, static_cast<uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // A failed fclose can mean buffered bytes never reached the file.
  return std::fclose(f) == 0 && ok;
}
