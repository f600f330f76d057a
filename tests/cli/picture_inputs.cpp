/*
 * Builds PNG, BMP and 2bp files in memory, each paired with the pixels a decoder should show, and
 * works out the 2bp palette and indexes expected from those pixels. One repeating pattern of
 * values 0 to 3 drives both halves of an input kind, so file bytes and expectation come from the
 * same source but by separate arithmetic. A Shown then goes to auto_palette or dithered_indexes
 * for indexes, and those to expected_2bp for bytes. The readers at the end go the other way,
 * turning a written file back into top-down pixels. Rows are top-down in every structure here, and
 * flipping happens only where file bytes are laid out or read.
 */
#include "tests/cli/picture_inputs.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/support/bitmap_writer.h"

namespace ce2bp::test {

namespace {

const Colour kWhite{255, 255, 255};

// The pattern every input shares: which of four values a pixel has.
uint8_t pattern(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x + 2 * y + x / 3) % 4); }

// Scales 0..65535 to 0..255 to the nearest value, which is not the same as taking the high byte:
// 0x00FF gives (65025 + 32767) / 65535 = 1, while its high byte is 0. The largest product, 65535 *
// 255, still fits in 32 bits.
uint8_t round16(uint32_t value) { return static_cast<uint8_t>((value * 255 + 32767) / 65535); }

// Composites one colour over a white background, rounding to nearest by adding 127 before the
// division. With alpha 128 a channel of 200 gives (25600 + 32385 + 127) / 255 = 227, and one of 40
// gives 147. Alpha 0 gives pure white and alpha 255 leaves the colour as it is.
Colour over_white(Colour colour, uint8_t alpha) {
  auto mix = [alpha](int over) { return static_cast<uint8_t>((over * alpha + 255 * (255 - alpha) + 127) / 255); };
  return Colour{mix(colour.red), mix(colour.green), mix(colour.blue)};
}

// High byte first, as PNG stores 16-bit samples. The 16-bit BMP pixels further down are written
// the other way round.
void append_u16(std::vector<uint8_t>& row, uint32_t value) {
  row.push_back(static_cast<uint8_t>(value >> 8));
  row.push_back(static_cast<uint8_t>(value));
}

// Packs values of `bits` bits, leftmost in the highest bits.
std::vector<uint8_t> packed_row(const std::vector<uint8_t>& values, int bits) {
  // Rounded up to whole bytes and zeroed, because the loop only ORs bits in. Five 2-bit values
  // need (10 + 7) / 8 = 2 bytes.
  std::vector<uint8_t> row((values.size() * bits + 7) / 8, 0);
  for (size_t x = 0; x < values.size(); ++x) {
    size_t bit = x * bits;
    // Each value must fit in `bits` bits, or it spills into its left neighbour, and `bits` must
    // divide 8 so that no value straddles two bytes. The 2-bit values 1, 2, 3, 0, 1 become 0x6C,
    // 0x40: the second is shifted by 8 - 2 - 2 = 4, the fifth starts the next byte with a shift of
    // 6.
    row[bit / 8] |= static_cast<uint8_t>(values[x] << (8 - bits - bit % 8));
  }
  return row;
}

struct PngWriteBuffer {
  std::vector<uint8_t> bytes;
};

// libpng calls this with each piece of output. The io pointer is the PngWriteBuffer that png_bytes
// registers, so that buffer has to outlive the write struct.
void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* buffer = static_cast<PngWriteBuffer*>(png_get_io_ptr(png));
  buffer->bytes.insert(buffer->bytes.end(), data, data + length);
}

// Nothing to flush for a vector, but the function has to exist: given a null flush callback,
// libpng falls back to its own, which treats the io pointer as a FILE.
void png_flush(png_structp) {}

// Fills in both forms, the palette with its indexes and the resolved colour of each pixel. Every
// index must be below the palette's size, and the palette must already be composited over white,
// since the colours are copied from it unchanged.
Shown shown_indexed(uint32_t width, uint32_t height, const std::vector<Colour>& palette,
                    const std::vector<uint8_t>& indexes) {
  Shown shown;
  shown.width = width;
  shown.height = height;
  shown.indexed = true;
  shown.palette = palette;
  shown.indexes = indexes;
  for (uint8_t index : indexes) shown.colours.push_back(palette[index]);
  return shown;
}

Shown shown_colours(uint32_t width, uint32_t height, const std::vector<Colour>& colours) {
  Shown shown;
  shown.width = width;
  shown.height = height;
  shown.colours = colours;
  return shown;
}

// A BMP by the format's rules: file header, an info header of `info_size`
// bytes (40, or 108 for V4 with its masks), masks after a 40-byte header
// when `masks` is not empty, the colour table, and rows of `stored`.
std::vector<uint8_t> bmp_bytes(uint32_t width, int32_t height, uint16_t bit_count, uint32_t compression,
                               uint32_t info_size, const std::vector<uint32_t>& masks,
                               const std::vector<Colour>& table, uint32_t colours_used,
                               const std::vector<std::vector<uint8_t>>& stored_rows_top_down,
                               uint32_t x_pixels_per_metre, uint32_t y_pixels_per_metre) {
  // BMP rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits, so (120
  // + 31) / 32 * 4 = 16 bytes, of which 15 are pixels and one is padding.
  uint32_t stride = (width * bit_count + 31) / 32 * 4;
  uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  // Starts as the zeroed file header and info header. Masks and colour table are appended first,
  // so that the offset of the rows can be read off the size, and the header fields are filled in
  // afterwards.
  std::vector<uint8_t> file(14 + info_size, 0);
  if (info_size == 40) {
    for (uint32_t mask : masks) {
      file.resize(file.size() + 4);
      put_u32(file, file.size() - 4, mask);
    }
  }
  // Table entries are stored blue, green, red and a reserved zero byte.
  for (const Colour& colour : table) {
    file.push_back(colour.blue);
    file.push_back(colour.green);
    file.push_back(colour.red);
    file.push_back(0);
  }
  // Taken after masks and table are in place: 54 for a plain 40-byte header, 66 with three masks
  // behind it, 118 with sixteen table entries, 122 for the 108-byte header.
  uint32_t off_bits = static_cast<uint32_t>(file.size());
  file.resize(off_bits + static_cast<size_t>(stride) * rows, 0);
  file[0] = 'B';
  file[1] = 'M';
  // The file has its final length by now, so the size field can be taken from it.
  put_u32(file, 2, static_cast<uint32_t>(file.size()));
  put_u32(file, 10, off_bits);
  put_u32(file, 14, info_size);
  put_u32(file, 18, width);
  // A negative height is kept as its two's complement bits; that sign is how the format marks rows
  // stored from the top.
  put_u32(file, 22, static_cast<uint32_t>(height));
  put_u16(file, 26, 1);
  put_u16(file, 28, bit_count);
  put_u32(file, 30, compression);
  put_u32(file, 34, stride * rows);
  put_u32(file, 38, x_pixels_per_metre);
  put_u32(file, 42, y_pixels_per_metre);
  // May be 0, which the format takes to mean a full table of 2^bit_count entries.
  put_u32(file, 46, colours_used);
  // The longer header has its mask fields inside it, from byte 54 on, so here they overwrite zeros
  // and do not move the rows.
  if (info_size >= 56) {
    for (size_t i = 0; i < masks.size(); ++i) put_u32(file, 54 + 4 * i, masks[i]);
  }
  for (uint32_t top = 0; top < rows; ++top) {
    // With a positive height the top row goes last: of 5 rows, row 0 is stored as row 4. With a
    // negative height the order stays as given.
    uint32_t stored = height < 0 ? top : rows - 1 - top;
    const std::vector<uint8_t>& row = stored_rows_top_down[top];
    // Padding bytes hold a filler that no pixel may take.
    for (uint32_t i = 0; i < stride; ++i) {
      file[off_bits + static_cast<size_t>(stored) * stride + i] = i < row.size() ? row[i] : 0xA5;
    }
  }
  return file;
}

}  // namespace

// Encodes rows that are already packed for `depth`, one vector for each of the `height` rows. What
// `alphas` means depends on the colour type: an alpha for each leading palette entry, or else the
// single transparent colour as three channels or one grey. An empty vector writes no tRNS chunk. A
// libpng error yields an empty result.
std::vector<uint8_t> png_bytes(uint32_t width, uint32_t height, int depth, int colour_type, bool interlaced,
                               const std::vector<std::vector<uint8_t>>& rows, const std::vector<Colour>& palette,
                               const std::vector<uint8_t>& alphas, uint32_t x_pixels_per_metre,
                               uint32_t y_pixels_per_metre) {
  PngWriteBuffer buffer;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler of its own given above, libpng reports an error by jumping back here, so
  // this has to be set before the calls that follow.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng refuses widths and heights above a million by default; this lifts the limit to the
  // largest the PNG format allows, so that very long pictures can be written.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_write_fn(png, &buffer, png_append, png_flush);
  png_set_IHDR(png, info, width, height, depth, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (const Colour& c : palette) colours.push_back(png_color{c.red, c.green, c.blue});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  // The palette case has to be tested first: a palette picture may well come with exactly three
  // alphas, as pal8-trns.png does, and would otherwise be taken for an RGB key.
  if (!alphas.empty() && colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  } else if (alphas.size() == 3) {  // the one transparent RGB colour
    png_color_16 transparent = {0, alphas[0], alphas[1], alphas[2], 0};
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  } else if (alphas.size() == 1) {  // the one transparent grey
    png_color_16 transparent = {0, 0, 0, 0, alphas[0]};
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  // An x of 0 stands for no resolution, and the chunk is left out whatever y is.
  if (x_pixels_per_metre != 0) png_set_pHYs(png, info, x_pixels_per_metre, y_pixels_per_metre, PNG_RESOLUTION_METER);
  // Writes the header chunks, so palette, transparency and resolution must all be set in `info`
  // before this call.
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // The cast only satisfies libpng's signature; it copies each row before filtering it and leaves
  // the caller's bytes alone.
  for (const std::vector<uint8_t>& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  // Takes the full rows even for an interlaced picture and makes the Adam7 passes from them
  // itself.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return buffer.bytes;
}

// Each lambda below makes one family of files. It maps the shared pattern values to samples,
// encodes them, works out the shown colours next to that, and appends both to `cases`, so the
// order of the calls is the order of the result.
std::vector<InputCase> input_kinds(uint32_t width, uint32_t height) {
  std::vector<InputCase> cases;
  const Colour four[4] = {{20, 30, 90}, {250, 240, 200}, {200, 40, 40}, {40, 160, 60}};
  std::vector<uint8_t> values;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) values.push_back(pattern(x, y));
  }
  // One row of the pattern with each value passed through `map`, giving one byte a pixel, not yet
  // packed.
  auto row_values = [&](uint32_t y, auto map) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x) row.push_back(static_cast<uint8_t>(map(values[y * width + x])));
    return row;
  };
  // `entry_of` says which palette entry each of the four pattern values uses, so a file can leave
  // entries unused or use them out of order.
  auto indexed_png = [&](const std::string& name, int depth, const std::vector<Colour>& palette,
                         const std::vector<uint8_t>& alphas, const uint8_t (&entry_of)[4]) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> indexes;
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row = row_values(y, [&](uint8_t v) { return entry_of[v]; });
      indexes.insert(indexes.end(), row.begin(), row.end());
      rows.push_back(packed_row(row, depth));
    }
    std::vector<Colour> shown_palette = palette;
    // Only as many entries as there are alphas change, so `alphas` may not be longer than the
    // palette. For pal8-trns.png entry 1 turns white, entry 2 goes from 200, 40, 40 to 227, 147,
    // 147, and the later entries stay opaque.
    for (size_t i = 0; i < alphas.size(); ++i) shown_palette[i] = over_white(palette[i], alphas[i]);
    cases.push_back({name, png_bytes(width, height, depth, PNG_COLOR_TYPE_PALETTE, false, rows, palette, alphas, 0, 0),
                     shown_indexed(width, height, shown_palette, indexes)});
  };
  std::vector<Colour> sixteen;
  // The red channel alone makes all sixteen entries distinct, and each channel stays within a
  // byte: the largest are 240, 255 and 225.
  for (int i = 0; i < 16; ++i) sixteen.push_back(Colour{static_cast<uint8_t>(16 * i), static_cast<uint8_t>(255 - 9 * i), static_cast<uint8_t>(i * i)});
  indexed_png("pal1.png", 1, {four[0], four[1]}, {}, {0, 1, 0, 1});
  // An entry repeated and one unused: both are kept as they are.
  indexed_png("pal2-repeats.png", 2, {four[0], four[1], four[0], four[3]}, {}, {0, 1, 2, 1});
  // Four of sixteen entries in use: those, in the table's order.
  indexed_png("pal4-long.png", 4, sixteen, {}, {9, 2, 5, 12});
  // tRNS shorter than the entries in use: the rest are opaque.
  indexed_png("pal8-trns.png", 8, {four[0], four[1], four[2], four[3], sixteen[7], sixteen[8]}, {255, 0, 128},
              {0, 1, 2, 3});

  // `transparent`: the one grey (of up to 8 bits) that tRNS makes
  // transparent, which then shows as the white background; none above 255.
  auto grey_png = [&](const std::string& name, int depth, const uint32_t (&levels)[4], uint32_t transparent = 256,
                      bool interlaced = false) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<Colour> colours;
    for (uint32_t y = 0; y < height; ++y) {
      // Levels of 16 bits do not fit in this byte row, so zeros stand in and the row is rebuilt
      // just below.
      std::vector<uint8_t> row = row_values(y, [&](uint8_t v) { return depth == 16 ? 0 : levels[v]; });
      if (depth == 16) {
        row.clear();
        for (uint32_t x = 0; x < width; ++x) append_u16(row, levels[values[y * width + x]]);
      } else {
        row = packed_row(row, depth);
      }
      rows.push_back(row);
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t level = levels[values[y * width + x]];
        // Widens a packed grey to the full range: level 5 of 4 bits is 5 * 255 / 15 = 85. The
        // division is exact because 1, 3, 15 and 255 all divide 255.
        uint8_t grey = depth == 16 ? round16(level) : static_cast<uint8_t>(level * 255 / ((1u << depth) - 1));
        // Compares the level as stored, not the widened grey, because tRNS holds its key in the
        // file's own depth: key 10 in a 4-bit file is the grey that would show as 170.
        if (level == transparent) grey = 255;
        colours.push_back(Colour{grey, grey, grey});
      }
    }
    std::vector<uint8_t> trns;
    if (transparent < 256) trns.push_back(static_cast<uint8_t>(transparent));
    cases.push_back({name, png_bytes(width, height, depth, PNG_COLOR_TYPE_GRAY, interlaced, rows, {}, trns, 0, 0),
                     shown_colours(width, height, colours)});
  };
  grey_png("grey1.png", 1, {0, 1, 1, 0});
  grey_png("grey2.png", 2, {0, 1, 2, 3});
  grey_png("grey4.png", 4, {0, 5, 10, 15});
  grey_png("grey8.png", 8, {0, 77, 150, 255});
  // A transparent grey: the Windows component hands such a picture over as
  // indexed, but it is a grey picture, its colours ordered dark to light.
  grey_png("grey8-trns.png", 8, {0, 50, 100, 200}, 50);
  // Packed greys keep their transparent key, interlaced or not.
  grey_png("grey2-trns.png", 2, {0, 1, 2, 3}, 1);
  // The key turns level 10 white, the same as level 15, so this shows only three colours: 0, 85
  // and 255.
  grey_png("grey4-trns-interlaced.png", 4, {0, 5, 10, 15}, 10, true);
  // Level 0 is transparent and level 1 is white already, so the whole picture shows as a single
  // colour.
  grey_png("grey1-trns-interlaced.png", 1, {0, 1, 1, 0}, 0, true);
  grey_png("grey16.png", 16, {0x0000, 0x1234, 0x80FF, 0xFFFF});

  // True colour, with and without alpha, in 8 and 16 bits: channel values
  // given in 16 bits, whose 8-bit forms are the rounded ones.
  struct Sample {
    uint32_t red, green, blue, alpha;
  };
  // The high bytes of these are the colours of `four`, so the 8-bit files show the same colours as
  // the indexed ones before alpha. Rounding the full 16 bits can differ by one: 0xFA00 gives 249
  // where its high byte is 250, and 0xA000 gives 159 instead of 160.
  const Sample samples[4] = {{0x1480, 0x1E00, 0x5A7F, 0xFFFF},
                             {0xFA00, 0xF0FF, 0xC880, 0x0000},
                             {0xC8C8, 0x2828, 0x2828, 0x807F},
                             {0x2800, 0xA000, 0x3C00, 0xFFFF}};
  auto colour_png = [&](const std::string& name, int depth, int colour_type, bool interlaced,
                        const std::vector<uint8_t>& transparent, uint32_t resolution) {
    bool grey = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    bool alpha = colour_type == PNG_COLOR_TYPE_RGBA || grey;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<Colour> colours;
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < width; ++x) {
        const Sample& s = samples[values[y * width + x]];
        // A grey picture uses only the red value of each sample as its grey.
        std::vector<uint32_t> channels = grey ? std::vector<uint32_t>{s.red} : std::vector<uint32_t>{s.red, s.green, s.blue};
        if (alpha) channels.push_back(s.alpha);
        for (uint32_t c : channels) {
          if (depth == 16) append_u16(row, c);
          else row.push_back(static_cast<uint8_t>(c >> 8));
        }
        auto eight = [depth](uint32_t c) { return depth == 16 ? round16(c) : static_cast<uint8_t>(c >> 8); };
        Colour colour = grey ? Colour{eight(s.red), eight(s.red), eight(s.red)}
                             : Colour{eight(s.red), eight(s.green), eight(s.blue)};
        if (alpha) colour = over_white(colour, eight(s.alpha));
        // The key is compared with the 8-bit colour, so it suits 8-bit files. In rgb8-trns.png it
        // matches the second sample, 250, 240, 200, which then shows as the background.
        if (transparent.size() == 3 && colour == Colour{transparent[0], transparent[1], transparent[2]}) colour = kWhite;
        colours.push_back(colour);
      }
      rows.push_back(row);
    }
    Shown shown = shown_colours(width, height, colours);
    shown.x_pixels_per_metre = resolution;
    // The axes get different values, 2835 and 3780 for rgb8.png, so that mixing them up shows in a
    // comparison. Without a resolution both stay 0.
    shown.y_pixels_per_metre = resolution ? resolution + 945 : 0;
    cases.push_back({name, png_bytes(width, height, depth, colour_type, interlaced, rows, {}, transparent, resolution,
                                     resolution ? resolution + 945 : 0),
                     shown});
  };
  colour_png("grey-alpha8.png", 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, 0);
  colour_png("grey-alpha16.png", 16, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, 0);
  colour_png("rgb8.png", 8, PNG_COLOR_TYPE_RGB, false, {}, 2835);
  colour_png("rgb16.png", 16, PNG_COLOR_TYPE_RGB, false, {}, 0);
  colour_png("rgba8.png", 8, PNG_COLOR_TYPE_RGBA, false, {}, 0);
  colour_png("rgba16.png", 16, PNG_COLOR_TYPE_RGBA, false, {}, 0);
  colour_png("rgb8-interlaced.png", 8, PNG_COLOR_TYPE_RGB, true, {}, 0);
  colour_png("rgb8-trns.png", 8, PNG_COLOR_TYPE_RGB, false, {0xFA, 0xF0, 0xC8}, 0);

  // The table is given to the file and to the expectation alike, since a BMP table has no
  // transparency to composite.
  auto indexed_bmp = [&](const std::string& name, uint16_t bits, const std::vector<Colour>& table, uint32_t used,
                         const uint8_t (&entry_of)[4]) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> indexes;
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row = row_values(y, [&](uint8_t v) { return entry_of[v]; });
      indexes.insert(indexes.end(), row.begin(), row.end());
      rows.push_back(packed_row(row, bits));
    }
    cases.push_back({name, bmp_bytes(width, static_cast<int32_t>(height), bits, 0, 40, {}, table, used, rows, 0, 0),
                     shown_indexed(width, height, table, indexes)});
  };
  indexed_bmp("bmp1.bmp", 1, {four[0], four[1]}, 2, {0, 1, 1, 0});
  // A count of 0 goes with a complete table of sixteen. Two pattern values share entry 3, so only
  // three entries are in use.
  indexed_bmp("bmp4.bmp", 4, sixteen, 0, {7, 3, 12, 3});
  // Three entries instead of 256: the count in the header is what tells a reader that the rows
  // start right after them.
  indexed_bmp("bmp8.bmp", 8, {four[2], four[1], four[0]}, 3, {0, 1, 2, 1});

  // Rows are always built from the top; the sign of `signed_height` only changes the order in
  // which bmp_bytes stores them, so the expected colours are the same either way.
  auto colour_bmp = [&](const std::string& name, uint16_t bits, int32_t signed_height, uint32_t compression,
                        uint32_t info_size, const std::vector<uint32_t>& masks, uint32_t x_resolution,
                        uint32_t y_resolution) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<Colour> colours;
    // Alpha counts only if a fourth mask is given and is not zero; otherwise a 32-bit pixel shows
    // as opaque.
    bool alpha = masks.size() == 4 && masks[3] != 0;
    bool rgb565 = bits == 16 && !masks.empty() && masks[0] == 0xF800;
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < width; ++x) {
        const Sample& s = samples[values[y * width + x]];
        uint8_t r = static_cast<uint8_t>(s.red >> 8), g = static_cast<uint8_t>(s.green >> 8),
                b = static_cast<uint8_t>(s.blue >> 8), a = static_cast<uint8_t>(s.alpha >> 8);
        Colour colour{r, g, b};
        if (bits == 16) {
          uint32_t r5 = r >> 3, b5 = b >> 3;
          // 5-6-5 or 5-5-5 bits, with red highest. Green keeps one bit more in the first form,
          // which moves red up by one.
          uint32_t value = rgb565 ? (r5 << 11 | static_cast<uint32_t>(g >> 2) << 5 | b5)
                                  : (r5 << 10 | static_cast<uint32_t>(g >> 3) << 5 | b5);
          row.push_back(static_cast<uint8_t>(value));
          row.push_back(static_cast<uint8_t>(value >> 8));
          uint32_t g_bits = rgb565 ? (g >> 2) : (g >> 3);
          // The shown colour is what survives the packing, widened by repeating the top bits
          // below: red 250 is stored as 31 and shows as 255, and green 240 is stored as 60 in
          // 5-6-5 and shows as 60 << 2 | 60 >> 4 = 243.
          colour = Colour{static_cast<uint8_t>(r5 << 3 | r5 >> 2),
                          static_cast<uint8_t>(rgb565 ? (g_bits << 2 | g_bits >> 4) : (g_bits << 3 | g_bits >> 2)),
                          static_cast<uint8_t>(b5 << 3 | b5 >> 2)};
        } else {
          // BMP stores the channels blue first.
          row.push_back(b);
          row.push_back(g);
          row.push_back(r);
          // A BI_RGB 32-bit pixel's fourth byte is read by nothing.
          if (bits == 32) row.push_back(alpha ? a : 0x5A);
          if (alpha) colour = over_white(colour, a);
        }
        colours.push_back(colour);
      }
      rows.push_back(row);
    }
    Shown shown = shown_colours(width, height, colours);
    // Kept only when both axes have one.
    if (x_resolution != 0 && y_resolution != 0) {
      shown.x_pixels_per_metre = x_resolution;
      shown.y_pixels_per_metre = y_resolution;
    }
    cases.push_back({name, bmp_bytes(width, signed_height, bits, compression, info_size, masks, {}, 0, rows, x_resolution,
                                     y_resolution),
                     shown});
  };
  colour_bmp("bmp16-555.bmp", 16, static_cast<int32_t>(height), 0, 40, {}, 0, 0);
  colour_bmp("bmp16-565.bmp", 16, static_cast<int32_t>(height), 3, 40, {0xF800, 0x07E0, 0x001F}, 0, 0);
  colour_bmp("bmp24.bmp", 24, static_cast<int32_t>(height), 0, 40, {}, 3780, 3780);
  colour_bmp("bmp24-topdown.bmp", 24, -static_cast<int32_t>(height), 0, 40, {}, 0, 0);
  // One axis of the resolution 0: none at all is written.
  colour_bmp("bmp32.bmp", 32, static_cast<int32_t>(height), 0, 40, {}, 0, 3780);
  // The only BMP here with an alpha mask, so its transparent second sample shows as white and its
  // half transparent third is mixed with white.
  colour_bmp("bmp32-alpha-v4.bmp", 32, static_cast<int32_t>(height), 3, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0,
             0);

  // A 2bp itself, stored bottom row first, as the plug-in reads it.
  TestPicture two_bit;
  two_bit.width = static_cast<int32_t>(width);
  two_bit.height = static_cast<int32_t>(height);
  // The colours of `four` in order, each as blue, green, red and a zero byte, which is why the
  // expectation below can use `values` as its indexes directly.
  two_bit.palette = {90, 30, 20, 0, 200, 240, 250, 0, 40, 40, 200, 0, 60, 160, 40, 0};
  two_bit.pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t top = 0; top < height; ++top) {
    // Turns the top-down pattern over: top row 0 lands in the last row of `pixels`. These are one
    // index a pixel, not packed.
    for (uint32_t x = 0; x < width; ++x) two_bit.pixels[(height - 1 - top) * width + x] = values[top * width + x];
  }
  Shown shown = shown_indexed(width, height, {four[0], four[1], four[2], four[3]}, values);
  shown.x_pixels_per_metre = 2835;  // as the tests' 2bp writer puts them
  shown.y_pixels_per_metre = 2836;
  cases.push_back({"two-bit.2bp", encode_2bp(two_bit), shown});
  return cases;
}

// Builds every kind on each call and returns a copy of the one asked for, so fetching several is
// cheaper from a single input_kinds call.
InputCase input_kind(uint32_t width, uint32_t height, const std::string& name) {
  for (InputCase& input : input_kinds(width, height)) {
    if (input.name == name) return input;
  }
  throw std::invalid_argument("no input kind named " + name);
}

// Red runs across, green runs down and blue follows the diagonal, wrapping at 256. `width` must be
// at least 2, because red is divided by width - 1; a height of 1 is allowed and gives green 0.
InputCase gradient_png(uint32_t width, uint32_t height) {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<Colour> colours;
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x) {
      Colour c{static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)),
               static_cast<uint8_t>((x + y) % 256)};
      row.insert(row.end(), {c.red, c.green, c.blue});
      colours.push_back(c);
    }
    rows.push_back(row);
  }
  return {"gradient.png", png_bytes(width, height, 8, PNG_COLOR_TYPE_RGB, false, rows, {}, {}, 0, 0),
          shown_colours(width, height, colours)};
}

std::vector<uint8_t> expected_2bp(uint32_t width, uint32_t height, const std::array<Colour, 4>& palette,
                                  const std::vector<uint8_t>& indexes, uint32_t x_pixels_per_metre,
                                  uint32_t y_pixels_per_metre) {
  // 2 bits a pixel, padded to four bytes: 17 pixels are 34 bits and take 8 bytes.
  uint32_t stride = (width * 2 + 31) / 32 * 4;
  // 70 is 14 bytes of file header, 40 of info header and four table entries of 4 bytes. Everything
  // not set below stays 0, including the compression, the number of colours used and the padding
  // of each row.
  std::vector<uint8_t> file(70 + static_cast<size_t>(stride) * height, 0);
  file[0] = 'B';
  file[1] = 'M';
  put_u32(file, 2, static_cast<uint32_t>(file.size()));
  put_u32(file, 10, 70);
  put_u32(file, 14, 40);
  put_u32(file, 18, width);
  put_u32(file, 22, height);
  put_u16(file, 26, 1);
  put_u16(file, 28, 2);
  put_u32(file, 34, stride * height);
  put_u32(file, 38, x_pixels_per_metre);
  put_u32(file, 42, y_pixels_per_metre);
  for (int i = 0; i < 4; ++i) {
    file[54 + 4 * i] = palette[i].blue;
    file[55 + 4 * i] = palette[i].green;
    file[56 + 4 * i] = palette[i].red;
  }
  for (uint32_t top = 0; top < height; ++top) {
    size_t row = 70 + static_cast<size_t>(height - 1 - top) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      // Four pixels a byte with the leftmost highest, so the shifts are 6, 4, 2, 0. Indexes must
      // be below 4, or they would set bits of a neighbouring pixel.
      file[row + x / 4] |= static_cast<uint8_t>(indexes[top * width + x] << (6 - 2 * (x % 4)));
    }
  }
  return file;
}

// Three cases: a table of up to four entries is kept as it is, repeats included; a longer table is
// reduced to the distinct colours in use, in table order; a picture without a table gets its
// distinct colours from dark to light. The last two need at most four distinct colours, since they
// are copied into an array of four.
void auto_palette(const Shown& shown, std::array<Colour, 4>* palette, std::vector<uint8_t>* indexes) {
  // Slots the picture does not fill stay black.
  palette->fill(Colour{});
  if (shown.indexed && shown.palette.size() <= 4) {
    std::copy(shown.palette.begin(), shown.palette.end(), palette->begin());
    *indexes = shown.indexes;
    return;
  }
  std::vector<Colour> distinct;
  if (shown.indexed) {
    // The colours of the entries in use, in the table's order.
    std::vector<bool> used(shown.palette.size(), false);
    for (uint8_t index : shown.indexes) used[index] = true;
    for (size_t entry = 0; entry < used.size(); ++entry) {
      // Two used entries of the same colour share one slot. For pal4-long.png entries 9, 2, 5 and
      // 12 are in use and come out as 2, 5, 9, 12, so a pixel of entry 9 gets index 2.
      if (used[entry] && std::find(distinct.begin(), distinct.end(), shown.palette[entry]) == distinct.end()) {
        distinct.push_back(shown.palette[entry]);
      }
    }
  } else {
    for (const Colour& c : shown.colours) {
      if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    }
    // Sorts by brightness in thousandths, kept in integers so that nothing is rounded, and by the
    // RGB value where the brightness is equal, so the order never depends on which pixel came
    // first. 200, 40, 40 weighs 87840 and comes before 40, 160, 60 with 112720.
    auto key = [](const Colour& c) {
      return std::make_pair(299 * c.red + 587 * c.green + 114 * c.blue, c.red << 16 | c.green << 8 | c.blue);
    };
    std::sort(distinct.begin(), distinct.end(), [&](const Colour& a, const Colour& b) { return key(a) < key(b); });
  }
  std::copy(distinct.begin(), distinct.end(), palette->begin());
  indexes->clear();
  for (const Colour& c : shown.colours) {
    // Looks pixels up by colour and not by their old index, which is what merges repeated entries.
    indexes->push_back(static_cast<uint8_t>(std::find(distinct.begin(), distinct.end(), c) - distinct.begin()));
  }
}

uint8_t nearest_of(const std::array<Colour, 4>& palette, Colour colour) {
  // "redmean": weights 2 + r/256, 4, 2 + (255 - r)/256 for the mean red r,
  // compared exactly as 512 times those weights.
  auto distance = [](Colour a, Colour b) {
    // The sum of both reds is twice the mean, so 512 * (2 + r/256) becomes 1024 + red_sum and 512
    // * (2 + (255 - r)/256) becomes 1534 - red_sum. The largest distance is below 300 million and
    // fits even in a 32-bit long.
    long red_sum = a.red + b.red;
    long dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return (1024 + red_sum) * dr * dr + 2048 * dg * dg + (1534 - red_sum) * db * db;
  };
  uint8_t best = 0;
  for (uint8_t i = 1; i < 4; ++i) {
    // Strictly less, so that of equally near colours the lower index stays.
    if (distance(palette[i], colour) < distance(palette[best], colour)) best = i;
  }
  return best;
}

std::vector<uint8_t> dithered_indexes(const Shown& shown, const std::array<Colour, 4>& palette) {
  // Rows from the top, pixels left to right. A pixel's colour plus the
  // error handed to it (kept in sixteenths, rounded half away from zero)
  // and held to 0..255 takes the nearest colour; what it misses by goes
  // 7/16 to the right, 3/16 below left, 5/16 below and 1/16 below right.
  const long width = shown.width, height = shown.height;
  // Error collected for each pixel and channel, in sixteenths. It is kept unrounded until the
  // pixel's turn, so the shares of several neighbours add up exactly.
  std::vector<std::array<long, 3>> handed(static_cast<size_t>(width * height), {0, 0, 0});
  auto hand = [&](long x, long y, long weight, const long (&miss)[3]) {
    // Shares that fall off the left, right or bottom edge are dropped, not given to another pixel.
    // No call passes a row above the current one, so y needs no lower bound.
    if (x < 0 || x >= width || y >= height) return;
    for (int c = 0; c < 3; ++c) handed[y * width + x][c] += weight * miss[c];
  };
  // Integer division cuts towards zero, so negatives are rounded by their magnitude: 24 sixteenths
  // give 2 and -24 give -2.
  auto rounded = [](long sixteenths) { return sixteenths >= 0 ? (sixteenths + 8) / 16 : -((-sixteenths + 8) / 16); };
  std::vector<uint8_t> indexes;
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const Colour& colour = shown.colours[y * width + x];
      const long channels[3] = {colour.red, colour.green, colour.blue};
      long wanted[3];
      // Clamped before the search, and the miss below is measured from the clamped value, so error
      // beyond 0..255 is discarded and not passed on.
      for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(channels[c] + rounded(handed[y * width + x][c]), 0L, 255L);
      uint8_t index = nearest_of(palette, Colour{static_cast<uint8_t>(wanted[0]), static_cast<uint8_t>(wanted[1]),
                                                 static_cast<uint8_t>(wanted[2])});
      const Colour& chosen = palette[index];
      const long miss[3] = {wanted[0] - chosen.red, wanted[1] - chosen.green, wanted[2] - chosen.blue};
      // All four targets come later in the scan, so a pixel's error is complete when it is read. A
      // miss of 10 hands 70 sixteenths to the right, which alone would round to 4.
      hand(x + 1, y, 7, miss);
      hand(x - 1, y + 1, 3, miss);
      hand(x, y + 1, 5, miss);
      hand(x + 1, y + 1, 1, miss);
      indexes.push_back(index);
    }
  }
  return indexes;
}

namespace {

// Little-endian. The top byte is widened to unsigned before its shift, as a byte of 0x80 or more
// would otherwise reach the sign bit of an int. The caller makes sure that four bytes are there.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Unpacks rows at the depth the caller names; the bit count in the file is not looked at. Problems
// are reported through `error`, with `indexes` left empty.
ReadTwoBit read_dib(const std::vector<uint8_t>& file, int bits) {
  ReadTwoBit read;
  // 70 bytes cover both headers and four table entries, all that is read before the size of the
  // rows is known.
  if (file.size() < 70) {
    read.error = "shorter than its headers";
    return read;
  }
  read.width = le32(file, 18);
  int32_t height = static_cast<int32_t>(le32(file, 22));
  read.height = static_cast<uint32_t>(height < 0 ? -height : height);
  read.x_pixels_per_metre = le32(file, 38);
  read.y_pixels_per_metre = le32(file, 42);
  // Only the first four table entries are read, also from a 4-bit file, whose indexes can be
  // higher than 3.
  for (int i = 0; i < 4; ++i) read.palette[i] = Colour{file[56 + 4 * i], file[55 + 4 * i], file[54 + 4 * i]};
  uint32_t stride = (read.width * bits + 31) / 32 * 4;
  size_t off_bits = le32(file, 10);
  // Checked before the loop, which indexes the bytes without further tests.
  if (file.size() < off_bits + static_cast<size_t>(stride) * read.height) {
    read.error = "shorter than its rows";
    return read;
  }
  for (uint32_t top = 0; top < read.height; ++top) {
    // A negative height means the rows are stored from the top; either way the indexes come out
    // top-down.
    size_t row = off_bits + static_cast<size_t>(height < 0 ? top : read.height - 1 - top) * stride;
    for (uint32_t x = 0; x < read.width; ++x) {
      size_t bit = static_cast<size_t>(x) * bits;
      // Undoes packed_row: the shift binds tighter than the mask. For the second pixel at 2 bits
      // it shifts by 8 - 2 - 2 = 4 and keeps the lowest two bits.
      read.indexes.push_back(static_cast<uint8_t>(file[row + bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1)));
    }
  }
  return read;
}

}  // namespace

ReadTwoBit read_2bp(const std::vector<uint8_t>& file) { return read_dib(file, 2); }
ReadTwoBit read_4bit_bmp(const std::vector<uint8_t>& file) { return read_dib(file, 4); }

NetpbmRead read_with_bmptopnm(const std::string& path) {
  NetpbmRead read;
  FILE* pipe = popen(("bmptopnm '" + path + "' 2>/dev/null").c_str(), "r");
  std::string text;
  char buffer[65536];
  // The output is binary and may hold zero bytes, so it is appended by count and not as a C
  // string.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (pclose(pipe) != 0 || text.size() < 2) {
    read.error = "bmptopnm refused it";
    return read;
  }
  // P4 (bits), P5 (greys) or P6 (colours), as netpbm chooses for the
  // palette; a single whitespace byte ends the header.
  std::istringstream header(text);
  std::string magic;
  unsigned maximum = 1;
  header >> magic >> read.width >> read.height;
  // A P4 header has no maximum; reading one would run on into the pixel bits. For the others the
  // value is read only to move past it.
  if (magic != "P4") header >> maximum;
  size_t at = static_cast<size_t>(header.tellg()) + 1;
  size_t count = static_cast<size_t>(read.width) * read.height;
  for (size_t i = 0; i < count; ++i) {
    if (magic == "P6") {
      read.colours.push_back(Colour{static_cast<uint8_t>(text[at + 3 * i]), static_cast<uint8_t>(text[at + 3 * i + 1]),
                                    static_cast<uint8_t>(text[at + 3 * i + 2])});
    } else if (magic == "P5") {
      uint8_t grey = static_cast<uint8_t>(text[at + i]);
      read.colours.push_back(Colour{grey, grey, grey});
    } else {
      // P4 packs eight pixels a byte and starts each row on a new byte, so 10 pixels take 2 bytes
      // and the position must be worked out from x and y, not from the running count.
      size_t row_bytes = (read.width + 7) / 8;
      size_t x = i % read.width, y = i / read.width;
      // In P4 a set bit is black, the reverse of what a grey level of 1 would suggest.
      bool black = static_cast<uint8_t>(text[at + y * row_bytes + x / 8]) >> (7 - x % 8) & 1;
      read.colours.push_back(black ? Colour{0, 0, 0} : kWhite);
    }
  }
  if (text.size() < at + (magic == "P6" ? 3 * count : magic == "P5" ? count : 0)) read.error = "bmptopnm's output is short";
  return read;
}

}  // namespace ce2bp::test
