// The Qt image-format plug-in for 2bp pictures. It answers to the format
// "2bp", and also to "bmp" for 2-bit content only: Qt asks a plug-in with
// the "bmp" key about every file named .bmp before its own BMP handler,
// which refuses 2-bit ones, so every other BMP is still Qt's.
#pragma once

#include <QImageIOPlugin>

namespace ce2bp::loaders {

class ImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "2bp.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace ce2bp::loaders
