#include "loaders/qt/image_handler.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QVariant>

#include <cstring>
#include <memory>
#include <new>

#include "loaders/refusals.h"
#include "loaders/streamed_picture.h"
#include "reader/bitmap_layout.h"
#include "reader/recognition.h"

namespace ce2bp::loaders {

namespace {

Q_LOGGING_CATEGORY(refusals, "ce2bp.imageformat")

// Qt's QImageReader reports a failed read as "Unable to read image data"
// whatever the handler found; the reason goes to Qt's log instead, under
// its own category, so that a user who runs the program from a terminal
// sees it.
void report(QIODevice* device, const char* refusal) {
  auto* file = qobject_cast<QFile*>(device);
  if (file != nullptr) {
    qCWarning(refusals, "%s: %s", qUtf8Printable(file->fileName()), refusal);
  } else {
    qCWarning(refusals, "%s", refusal);
  }
}

constexpr qint64 kReadPiece = 1 << 20;

// QImage does not say why it could not be made.
constexpr char kNoImage[] = "Qt cannot make a picture of this size (too large, or not enough memory)";

// The device's bytes from its position to its end, through `picture`;
// the refusal in words, or nullptr.
const char* read_to_end(QIODevice* device, StreamedPicture* picture) {
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kReadPiece]);
  if (!piece) return kNotEnoughMemory;
  for (;;) {
    qint64 got = device->read(piece.get(), kReadPiece);
    // A device that fails part-way has given a shorter file, which the
    // plan then refuses by what is missing.
    if (got <= 0) return picture->finish();
    if (const char* refusal = picture->feed(reinterpret_cast<const uint8_t*>(piece.get()),
                                            static_cast<size_t>(got))) {
      return refusal;
    }
  }
}

}  // namespace

bool ImageHandler::canRead(QIODevice* device) {
  // Zero-padded like the plug-in's host buffer: a file shorter than the
  // recognised fields is not taken.
  char leading[layout::kRecognitionBytes] = {};
  if (device == nullptr || device->peek(leading, sizeof leading) < 0) return false;
  return is_2bit_bitmap(reinterpret_cast<const uint8_t*>(leading));
}

bool ImageHandler::canRead() const {
  if (!canRead(device())) return false;
  setFormat(kFormat);
  return true;
}

bool ImageHandler::read(QImage* image) {
  StreamedPicture picture;
  if (const char* refusal = read_to_end(device(), &picture)) {
    report(device(), refusal);
    return false;
  }
  QImage decoded(picture.width(), static_cast<int>(picture.rows()), QImage::Format_Indexed8);
  if (decoded.isNull()) {
    report(device(), kNoImage);
    return false;
  }
  QVector<QRgb> colours;
  for (int i = 0; i < static_cast<int>(layout::kPaletteEntries); ++i) {
    Rgb colour = picture.colour(i);
    colours.append(qRgb(colour.red, colour.green, colour.blue));
  }
  decoded.setColorTable(colours);
  size_t width = static_cast<size_t>(picture.width());
  for (uint32_t y = 0; y < picture.rows(); ++y) {
    const uint8_t* in = picture.row_from_top(y);
    uchar* out = decoded.scanLine(static_cast<int>(y));
    // Widened values are 2-bit: each nibble is an index below 4. An odd
    // width ends on the high half of a byte.
    for (size_t i = 0; i < width / 2; ++i) {
      out[2 * i] = static_cast<uchar>(in[i] >> 4);
      out[2 * i + 1] = static_cast<uchar>(in[i] & 0x0F);
    }
    if (width % 2 != 0) out[width - 1] = static_cast<uchar>(in[width / 2] >> 4);
  }
  *image = decoded;
  return true;
}

bool ImageHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat;
}

QVariant ImageHandler::option(ImageOption option) const {
  if (option == ImageFormat) return QImage::Format_Indexed8;
  if (option != Size || device() == nullptr) return {};
  // The size from the headers alone, as the plug-in's checks allow it.
  char headers[layout::kHeadersAndPaletteBytes];
  qint64 got = device()->peek(headers, sizeof headers);
  StreamedPicture probe;
  if (got <= 0 || probe.feed(reinterpret_cast<const uint8_t*>(headers), static_cast<size_t>(got)) != nullptr ||
      !probe.size_known()) {
    return {};
  }
  return QSize(probe.width(), static_cast<int>(probe.rows()));
}

}  // namespace ce2bp::loaders
