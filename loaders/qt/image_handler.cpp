#include "loaders/qt/image_handler.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "loaders/qt/index_rows.h"
#include "loaders/streamed_picture.h"
#include "platform/native/huge_pages.h"
#include "reader/bitmap_layout.h"
#include "reader/decode_status.h"
#include "reader/recognition.h"

namespace ce2bp::loaders {

namespace {

Q_LOGGING_CATEGORY(refusals, "ce2bp.imageformat")

// A file name as a log line shows it: a name may hold any character, and a
// terminal obeys the escape sequences in it, or starts a forged line at a
// newline. Control characters are shown as \xHH.
QString printable(const QString& name) {
  QString shown;
  for (QChar c : name) {
    ushort code = c.unicode();
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
    } else {
      shown += c;
    }
  }
  return shown;
}

// Qt's QImageReader reports a failed read as "Unable to read image data"
// whatever the handler found; the reason goes to Qt's log instead, under
// its own category, so that a user who runs the program from a terminal
// sees it.
void report(QIODevice* device, const char* refusal) {
  // A QFile opened on a descriptor (standard input, say) has no name.
  auto* file = qobject_cast<QFile*>(device);
  if (file != nullptr && !file->fileName().isEmpty()) {
    qCWarning(refusals, "%s: %s", qUtf8Printable(printable(file->fileName())), refusal);
  } else {
    qCWarning(refusals, "%s", refusal);
  }
}

// Pieces for what comes before the rows, and for rows not yet reserved.
constexpr qint64 kReadPiece = 64 * 1024;

// QImage does not say why it could not be made.
constexpr char kNoImage[] = "Qt cannot make a picture of this size (too large, or not enough memory)";

// Whether Qt 5 can hold an 8-bit indexed picture of this size at all: it
// counts a row's bits, and the whole picture's bytes, in an int. (The
// reader has already refused a row count past INT_MAX.)
bool qt_can_hold(int32_t width, uint32_t rows) {
  uint64_t row_bytes = (static_cast<uint64_t>(width) + 3) / 4 * 4;
  return static_cast<uint64_t>(width) * 8 <= INT_MAX && row_bytes * rows <= INT_MAX;
}

// The device's bytes from its position to the end of the picture, through
// `picture`: what follows is left to the device, another picture perhaps.
// The refusal in words, or nullptr.
const char* read_picture(QIODevice* device, StreamedPicture* picture) {
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kReadPiece]);
  if (!piece) return kNotEnoughMemory;
  // A file or a buffer tells what it holds, so that the rows are reserved
  // once; a pipe or a socket does not.
  if (!device->isSequential() && device->size() > device->pos()) {
    picture->set_source_bytes(static_cast<uint64_t>(device->size() - device->pos()));
  }
  bool size_checked = false;
  while (!picture->complete()) {
    // The rows straight into their reserved place; else a piece, never
    // past the picture's last byte once the headers tell where.
    size_t room_bytes = 0;
    uint8_t* room = picture->room(&room_bytes);
    char* into = room != nullptr ? reinterpret_cast<char*>(room) : piece.get();
    qint64 wanted = kReadPiece;
    if (room != nullptr) wanted = static_cast<qint64>(room_bytes);
    else if (picture->size_known()) wanted = static_cast<qint64>(std::min<uint64_t>(kReadPiece, picture->bytes_missing()));
    else wanted = static_cast<qint64>(layout::kHeadersAndPaletteBytes - picture->bytes_fed());
    qint64 got = device->read(into, wanted);
    // A device that fails part-way has given a shorter file, which the
    // plan then refuses by what is missing.
    if (got <= 0) break;
    if (room != nullptr) {
      picture->took(static_cast<size_t>(got));
      continue;
    }
    if (const char* refusal = picture->feed(reinterpret_cast<const uint8_t*>(piece.get()),
                                            static_cast<size_t>(got))) {
      return refusal;
    }
    // A picture Qt cannot hold is refused before its rows are read.
    if (!size_checked && picture->size_known()) {
      if (!qt_can_hold(picture->width(), picture->rows())) return kNoImage;
      size_checked = true;
    }
  }
  return picture->finish();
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
  if (const char* refusal = read_picture(device(), &picture)) {
    report(device(), refusal);
    return false;
  }
  QImage decoded(picture.width(), static_cast<int>(picture.rows()), QImage::Format_Indexed8);
  if (decoded.isNull()) {
    report(device(), kNoImage);
    return false;
  }
  // Written once, top to bottom: a large picture's first-touch faults in
  // 4 KiB pages cost more than the writing.
  platform::advise_huge_pages(decoded.bits(), static_cast<size_t>(decoded.sizeInBytes()));
  QVector<QRgb> colours;
  for (int i = 0; i < static_cast<int>(layout::kPaletteEntries); ++i) {
    Rgb colour = picture.colour(i);
    colours.append(qRgb(colour.red, colour.green, colour.blue));
  }
  decoded.setColorTable(colours);
  size_t width = static_cast<size_t>(picture.width());
  for (uint32_t y = 0; y < picture.rows(); ++y) {
    expand_indexes(picture.stored_row_from_top(y), width, decoded.scanLine(static_cast<int>(y)));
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
