// The Qt plug-in as KDE programs reach it: Qt finds it through
// QT_PLUGIN_PATH, and QImageReader chooses it by the format's name, by a
// file's suffix, or by content. Nothing here calls the plug-in's code
// directly.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/loaders/address_space_limit.h"
#include "tests/loaders/expected_picture.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

// Qt's log, where the plug-in says why it refused a file.
std::mutex log_mutex;
std::string log_lines;

void keep_log(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines += message.toStdString() + "\n";
}

std::string take_log() {
  std::lock_guard<std::mutex> lock(log_mutex);
  std::string lines;
  lines.swap(log_lines);
  return lines;
}

class QtPlugin : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder_.path().toStdString() + "/" + name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
  }
  QTemporaryDir folder_;
};

void expect_image(const QImage& image, const ExpectedPicture& expected, const std::string& name) {
  ASSERT_FALSE(image.isNull()) << name;
  ASSERT_TRUE(expected.decodes) << name;
  ASSERT_EQ(image.width(), expected.width) << name;
  ASSERT_EQ(image.height(), static_cast<int>(expected.rows)) << name;
  ASSERT_EQ(image.format(), QImage::Format_Indexed8) << name;
  QVector<QRgb> table = image.colorTable();
  ASSERT_EQ(table.size(), 4) << name;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Colour({static_cast<uint8_t>(qRed(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                      static_cast<uint8_t>(qBlue(table[i]))}),
              expected.colours[i])
        << name << ": colour " << i;
  }
  int wrong = 0;
  for (uint32_t y = 0; y < expected.rows && wrong < 5; ++y) {
    const uchar* row = image.constScanLine(static_cast<int>(y));
    for (int32_t x = 0; x < expected.width && wrong < 5; ++x) {
      if (row[x] == expected.index(x, y)) continue;
      ++wrong;
      ADD_FAILURE() << name << ": pixel " << x << "," << y << " has index " << int(row[x]) << ", not "
                    << int(expected.index(x, y));
    }
  }
}

std::vector<uint8_t> sample_bytes() { return read_file(std::getenv("CE2BP_SAMPLE")); }
std::string fixture(const char* name) { return std::string(std::getenv("CE2BP_TEST_DATA")) + "/" + name; }

TEST_F(QtPlugin, ListsTheFormatAndItsMimeType) {
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("2bp"));
  EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-2bp"));
}

TEST_F(QtPlugin, ReadsEveryPictureOfTheCorpusAndTheSampleByNameBySuffixAndByContent) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const TestPicture& picture : corpus()) {
    files.emplace_back(std::to_string(picture.width) + "x" + std::to_string(picture.height), encode_2bp(picture));
  }
  files.emplace_back("the sample", sample_bytes());
  for (const auto& [name, bytes] : files) {
    ExpectedPicture expected = expected_from_file(bytes);
    std::string named = write("picture.dat", bytes);
    std::string suffixed = write("picture.2bp", bytes);
    QImageReader by_name(QString::fromStdString(named), "2bp");
    expect_image(by_name.read(), expected, name + " by name");
    QImageReader by_suffix(QString::fromStdString(suffixed));
    expect_image(by_suffix.read(), expected, name + " by suffix");
    QImageReader by_content(QString::fromStdString(named));
    by_content.setDecideFormatFromContent(true);
    EXPECT_EQ(by_content.format().toStdString(), "2bp") << name;
    expect_image(by_content.read(), expected, name + " by content");
    QImageReader sized(QString::fromStdString(suffixed));
    EXPECT_EQ(sized.size(), QSize(expected.width, static_cast<int>(expected.rows))) << name;
  }
}

TEST_F(QtPlugin, ReadsFromADeviceInMemory) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(41, -7));
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  expect_image(reader.read(), expected_from_file(bytes), "from a QBuffer");
}

TEST_F(QtPlugin, ReadsOnlyThePictureAndLeavesTheRestOfTheDevice) {
  // Two pictures one after the other, as an archive or a stream holds
  // them: each read takes its own picture and no more.
  std::vector<uint8_t> first = encode_2bp(patterned(41, -7));
  std::vector<uint8_t> second = encode_2bp(patterned(9, 5));
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  QByteArray data(reinterpret_cast<const char*>(both.data()), static_cast<int>(both.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader one(&buffer, "2bp");
  expect_image(one.read(), expected_from_file(first), "the first picture");
  EXPECT_EQ(buffer.pos(), static_cast<qint64>(first.size()));
  QImageReader two(&buffer, "2bp");
  expect_image(two.read(), expected_from_file(second), "the second picture");
}

TEST_F(QtPlugin, RefusesAtTheHeadersAPictureQtCannotHold) {
  take_log();
  // 2^31 - 1 pixels wide: an 8-bit row Qt counts in bits overflows its int.
  // The rows are missing too, but the headers alone already refuse it.
  std::string path = write("wide.2bp", headers_claiming(0x7FFFFFFF, 1));
  QImageReader reader(QString::fromStdString(path), "2bp");
  EXPECT_TRUE(reader.read().isNull());
  EXPECT_NE(take_log().find("Qt cannot make a picture of this size"), std::string::npos);
}

TEST_F(QtPlugin, RefusesHeadersClaimingMoreThanTheDeviceHoldsWithoutReservingTheClaim) {
  take_log();
  // 268 MB of rows claimed, 1 MiB present, from a file and from a buffer:
  // refused for what is missing with less room than the claim; a plug-in
  // that reserved it would run out first.
  std::vector<uint8_t> bytes = headers_claiming(32768, 32767);
  bytes.resize(70 + (1 << 20), 0x1B);
  std::string path = write("claims.2bp", bytes);
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  QBuffer buffer(&data);
  AddressSpaceLimit limit(128u << 20);
  EXPECT_TRUE(QImageReader(QString::fromStdString(path), "2bp").read().isNull());
  EXPECT_TRUE(QImageReader(&buffer, "2bp").read().isNull());
  std::string log = take_log();
  size_t first = log.find("file ends before its pixel rows");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("file ends before its pixel rows", first + 1), std::string::npos) << log;
}

TEST_F(QtPlugin, ShowsControlCharactersOfNamesInItsLogVisibly) {
  take_log();
  std::vector<uint8_t> cut = encode_2bp(patterned(40, 8));
  cut.resize(80);
  // An escape that would retitle a terminal, and a newline that would
  // forge a second log line.
  std::string path = write("evil\033]0;x\007\nforged.2bp", cut);
  QImageReader reader(QString::fromStdString(path), "2bp");
  EXPECT_TRUE(reader.read().isNull());
  std::string log = take_log();
  EXPECT_NE(log.find("evil\\x1b]0;x\\x07\\x0aforged.2bp: file ends before its pixel rows"), std::string::npos) << log;
  EXPECT_EQ(log.find('\033'), std::string::npos) << log;
  // A file opened on a descriptor, as standard input is, has no name to
  // give: the line is the refusal alone.
  std::string plain = write("plain.2bp", cut);
  FILE* stream = std::fopen(plain.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  {
    QFile unnamed;
    ASSERT_TRUE(unnamed.open(fileno(stream), QIODevice::ReadOnly));
    EXPECT_TRUE(QImageReader(&unnamed, "2bp").read().isNull());
  }
  std::fclose(stream);
  log = take_log();
  EXPECT_NE(log.find("file ends before its pixel rows"), std::string::npos) << log;
  EXPECT_EQ(log.find(": file ends"), std::string::npos) << log;
}

// A pipe or a socket: no size, no seeking, and a few bytes a read.
class Trickle : public QIODevice {
 public:
  explicit Trickle(const std::vector<uint8_t>& bytes) : bytes_(bytes) { open(ReadOnly | Unbuffered); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* out, qint64 most) override {
    qint64 count = std::min<qint64>({most, 3, static_cast<qint64>(bytes_.size() - at_)});
    std::memcpy(out, bytes_.data() + at_, static_cast<size_t>(count));
    at_ += static_cast<size_t>(count);
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

TEST_F(QtPlugin, ReadsFromASequentialDeviceAFewBytesAtATime) {
  TestPicture unpadded = patterned(45, -11);
  unpadded.last_row_padded = false;
  // The large one's rows pass what the loader first keeps (64 KiB).
  for (const std::vector<uint8_t>& bytes :
       {encode_2bp(patterned(33, 17)), encode_2bp(unpadded), encode_2bp(patterned(1000, 600))}) {
    Trickle device(bytes);
    QImageReader reader(&device, "2bp");
    expect_image(reader.read(), expected_from_file(bytes), "a trickle");
  }
}

TEST_F(QtPlugin, Takes2BitBmpsAndLeavesEveryOtherBmpToQt) {
  for (const std::string& path : {fixture("pal2.bmp"), fixture("pal2color.bmp")}) {
    std::string copy = write("two-bit.bmp", read_file(path));
    QImageReader reader(QString::fromStdString(copy));
    expect_image(reader.read(), expected_from_file(read_file(path)), path);
  }
  std::string eight = write("eight.bmp", eight_bit_bmp(9, 3));
  QImageReader reader(QString::fromStdString(eight));
  QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  // Qt's own handler: pixel (4, 2) has index 6 of a grey ramp.
  EXPECT_EQ(image.pixel(4, 2), qRgb(6, 6, 6));
  EXPECT_EQ(image.colorCount(), 256);
  EXPECT_EQ(take_log(), "");
}

// The plug-in as Qt's plug-in loader finds it where Qt looks for plug-ins
// (QT_PLUGIN_PATH first, then the system's folder, where the package puts
// it): the one whose keys name 2bp.
QImageIOPlugin* loaded_plugin() {
  for (const QString& path : QCoreApplication::libraryPaths()) {
    QDir folder(path + "/imageformats");
    for (const QString& name : folder.entryList(QDir::Files)) {
      QPluginLoader loader(folder.filePath(name));
      QJsonArray keys = loader.metaData().value("MetaData").toObject().value("Keys").toArray();
      if (keys.contains("2bp")) return qobject_cast<QImageIOPlugin*>(loader.instance());
    }
  }
  return nullptr;
}

// Qt, or a program choosing a reader, asks a plug-in with the key "bmp"
// what it can do with a BMP: claiming an ordinary one would take it from
// Qt's own handler and then refuse it.
TEST_F(QtPlugin, AskedAboutABmpClaimsOnlyA2BitOne) {
  QImageIOPlugin* plugin = loaded_plugin();
  ASSERT_NE(plugin, nullptr);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int capabilities;
  };
  const Case cases[] = {
      {"2-bit", read_file(fixture("pal2.bmp")), QImageIOPlugin::CanRead},
      {"8-bit", eight_bit_bmp(9, 3), 0},
  };
  for (const Case& c : cases) {
    QByteArray data(reinterpret_cast<const char*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(static_cast<int>(plugin->capabilities(&buffer, "bmp")), c.capabilities) << c.name;
  }
}

TEST_F(QtPlugin, RefusesHostileFilesWithTheReasonAndNoPicture) {
  take_log();
  for (const HostileCase& c : hostile_cases()) {
    std::string path = write("hostile.2bp", c.bytes);
    QImageReader reader(QString::fromStdString(path), "2bp");
    QImage image = reader.read();
    EXPECT_TRUE(image.isNull()) << c.name;
    std::string log = take_log();
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
  }
}

TEST_F(QtPlugin, DecodesOrRefusesEveryPrefixAndHeaderExtreme) {
  for (const HostileCase& c : field_and_length_variations()) {
    ExpectedPicture expected = expected_from_file(c.bytes);
    QByteArray data(reinterpret_cast<const char*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "2bp");
    QImage image = reader.read();
    if (expected.decodes) {
      expect_image(image, expected, c.name);
    } else {
      EXPECT_TRUE(image.isNull()) << c.name;
    }
  }
  take_log();
}

TEST_F(QtPlugin, ReadsInManyThreadsAtOnce) {
  std::vector<TestPicture> pictures = corpus();
  std::vector<std::string> paths;
  for (size_t i = 0; i < pictures.size(); ++i) {
    paths.push_back(write("picture-" + std::to_string(i) + ".2bp", encode_2bp(pictures[i])));
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        size_t i = (t * 5 + round) % pictures.size();
        QImage image = QImageReader(QString::fromStdString(paths[i])).read();
        ExpectedPicture expected = expected_from(pictures[i]);
        bool same = image.width() == expected.width && image.height() == static_cast<int>(expected.rows);
        for (uint32_t y = 0; same && y < expected.rows; ++y) {
          for (int32_t x = 0; same && x < expected.width; ++x) {
            same = image.constScanLine(static_cast<int>(y))[x] == expected.index(x, y);
          }
        }
        if (!same) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace ce2bp::test

int main(int argc, char** argv) {
  qInstallMessageHandler(ce2bp::test::keep_log);
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
