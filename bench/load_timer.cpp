// Opens one picture the way a GTK or Qt program does, and prints how long
// the load itself took, from the file's name to the decoded picture, in
// milliseconds, and the process's peak resident memory in kilobytes, taken
// while the picture is still held:
//   load_timer gdk-pixbuf|qt FILE
// The library finds the loaders through GDK_PIXBUF_MODULE_FILE or
// QT_PLUGIN_PATH, as the loader tests set them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>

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
  GdkPixbuf* pixbuf = nullptr;
  QImage image;
  if (library == "gdk-pixbuf") {
    pixbuf = gdk_pixbuf_new_from_file(argv[2], nullptr);
  } else if (library == "qt") {
    image = QImageReader(QString::fromLocal8Bit(argv[2])).read();
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (pixbuf == nullptr && image.isNull()) {
    std::fprintf(stderr, "load_timer: %s did not load %s\n", argv[1], argv[2]);
    return 1;
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %ld\n", took.count(), usage.ru_maxrss);
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  return 0;
}
