// Reads one 2bp picture from a QIODevice into an indexed QImage with the
// file's four colours, through the plug-in's own stages.
#pragma once

#include <QImageIOHandler>

namespace ce2bp::loaders {

class ImageHandler : public QImageIOHandler {
 public:
  static constexpr char kFormat[] = "2bp";

  // Looks at the leading bytes without taking them from the device.
  static bool canRead(QIODevice* device);

  bool canRead() const override;
  bool read(QImage* image) override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;
};

}  // namespace ce2bp::loaders
