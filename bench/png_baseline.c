/* The yardstick of the command's PNG output: a 2bp converted to PNG by the
 * fewest calls that task needs, through libpng with every setting left at
 * its default. It reads the whole file, checks only what it must to index
 * the rows safely, and writes an indexed 2-bit PNG top row first, with the
 * file's resolution as the command writes it.
 *
 *   png_baseline IN.2bp OUT.png
 *
 * It links only libc, libpng and zlib, so that its start-up is the floor
 * for the command's. */
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  if (size < 70) return 1;
  unsigned char* file = malloc((size_t)size);
  if (file == NULL || fread(file, 1, (size_t)size, in) != (size_t)size) return 1;
  fclose(in);
  uint32_t offset = u32(file + 10);
  int32_t width = (int32_t)u32(file + 18), height = (int32_t)u32(file + 22);
  uint32_t rows = height < 0 ? (uint32_t)-height : (uint32_t)height;
  uint64_t stride = ((uint64_t)width * 2 + 31) / 32 * 4;
  if (width <= 0 || rows == 0 || offset > (uint64_t)size || ((uint64_t)size - offset) / stride < rows) return 1;

  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, out);
  png_set_IHDR(png, info, (png_uint_32)width, rows, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4];
  for (int i = 0; i < 4; ++i) {
    const unsigned char* quad = file + 54 + 4 * i;
    palette[i].red = quad[2];
    palette[i].green = quad[1];
    palette[i].blue = quad[0];
  }
  png_set_PLTE(png, info, palette, 4);
  int32_t x = (int32_t)u32(file + 38), y = (int32_t)u32(file + 42);
  if (x > 0 && y > 0) png_set_pHYs(png, info, (png_uint_32)x, (png_uint_32)y, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  /* A 2bp row already is a 2-bit PNG row, leftmost pixel in the high bits. */
  for (uint32_t top = 0; top < rows; ++top) {
    uint32_t stored = height < 0 ? top : rows - 1 - top;
    png_write_row(png, file + offset + stored * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(file);
  return fclose(out) == 0 ? 0 : 1;
}
