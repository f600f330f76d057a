// Opens one picture the way a GTK or Qt program does, and prints how long
// the load itself took, from the file's name to the decoded picture:
//   load_timer gdk-pixbuf|qt FILE
// The library finds the loaders through GDK_PIXBUF_MODULE_FILE or
// QT_PLUGIN_PATH, as the loader tests set them.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_timer gdk-pixbuf|qt FILE\n");
    return 2;
  }
  std::string library = argv[1];
  QCoreApplication application(argc, argv);
  auto start = std::chrono::steady_clock::now();
  bool loaded = false;
  if (library == "gdk-pixbuf") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[2], nullptr);
    loaded = pixbuf != nullptr;
    if (loaded) g_object_unref(pixbuf);
  } else if (library == "qt") {
    loaded = !QImageReader(QString::fromLocal8Bit(argv[2])).read().isNull();
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!loaded) {
    std::fprintf(stderr, "load_timer: %s did not load %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%.3f\n", took.count());
  return 0;
}
