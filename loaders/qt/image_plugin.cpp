#include "loaders/qt/image_plugin.h"

#include "loaders/qt/image_handler.h"

namespace ce2bp::loaders {

QImageIOPlugin::Capabilities ImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
  // Asked by name, the file is taken whatever it holds, and one that is no
  // 2bp picture is refused with the reason.
  if (format == ImageHandler::kFormat) return CanRead;
  // Asked about a BMP, or about content with no name, only a 2-bit bitmap
  // is taken; without a device to look at, nothing is.
  if (!format.isEmpty() && format != "bmp") return {};
  if (device == nullptr || !device->isOpen() || !device->isReadable()) return {};
  return ImageHandler::canRead(device) ? CanRead : Capabilities{};
}

QImageIOHandler* ImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new ImageHandler;
  handler->setDevice(device);
  handler->setFormat(format);
  return handler;
}

}  // namespace ce2bp::loaders
