// --preserve, as cp -p, gzip and zstd keep times: each output takes its
// input's modification and access times, however it is put in place, and
// --update then takes an output stored to a coarser step (vfat's 2 s) for
// as new as its input.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

// 2005-03-04 10:00:00 UTC.
constexpr int64_t kMarch2005 = 1109930400;
constexpr int64_t kSecond = 1000000000;

void set_times(const fs::path& path, int64_t modified, int64_t accessed) {
  timespec times[2] = {{static_cast<time_t>(accessed / kSecond), static_cast<long>(accessed % kSecond)},
                       {static_cast<time_t>(modified / kSecond), static_cast<long>(modified % kSecond)}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Times {
  int64_t modified = 0, accessed = 0;
};

Times times_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return {status.st_mtim.tv_sec * kSecond + status.st_mtim.tv_nsec,
          status.st_atim.tv_sec * kSecond + status.st_atim.tv_nsec};
}

TEST_F(CliTest, PreserveGivesEachOutputItsInputsTimesHoweverItIsPutInPlace) {
  put("ts.2bp", encode_2bp(sample_picture()));
  ASSERT_EQ(run("convert ts.2bp ts.bmp").status, 0);
  int64_t modified = kMarch2005 * kSecond + 123456789, accessed = (kMarch2005 + 86400) * kSecond + 987654321;
  // Windows keeps times to 100 ns.
  int64_t step = windows_ ? 100 : 1;
  Times expected{modified / step * step, accessed / step * step};
  fs::path log = directory_.string() + ".refused";
  // An unnamed file linked in, one renamed over the old output, a named
  // temporary, and an unnamed file that could not be named.
  for (const char* file_system : {"", "tmpfile", "linkat"}) {
    for (const char* existing : {"", "--force"}) {
      SCOPED_TRACE(std::string(file_system) + " " + existing);
      for (const char* input : {"ts.2bp", "ts.bmp"}) set_times(at(input), modified, accessed);
      if (*existing == '\0') {
        fs::remove(at("ts.png"));
        fs::remove(at("out.2bp"));
      }
      for (const char* line : {"convert -p ts.2bp ts.png", "convert --preserve ts.bmp out.2bp"}) {
        Outcome result = run(line + std::string(" ") + existing, refusing(file_system, log));
        ASSERT_EQ(result.status, 0) << line << ": " << result.err;
      }
      for (const char* output : {"ts.png", "out.2bp"}) {
        EXPECT_EQ(times_of(at(output)).modified, expected.modified) << output;
        // Wine does not keep the access time that SetFileTime gives a
        // file it then renames.
        if (!windows_) {
          EXPECT_EQ(times_of(at(output)).accessed, expected.accessed) << output;
        }
      }
    }
  }
  fs::remove(log);
  // A batch into a folder, walked or not.
  fs::create_directories(at("card/x"));
  put("card/x/a.2bp", encode_2bp(sample_picture()));
  set_times(at("card/x/a.2bp"), modified, accessed);
  ASSERT_EQ(run("convert -p -r card ts.2bp -o out").status, 0);
  EXPECT_EQ(times_of(at("out/x/a.bmp")).modified, expected.modified);
  EXPECT_EQ(times_of(at("out/ts.bmp")).modified, expected.modified);
  // The clock's start is a time like any other: archives and reproducible
  // builds stamp files with it.
  set_times(at("ts.2bp"), 0, 0);
  ASSERT_EQ(run("convert -p ts.2bp epoch.png").status, 0);
  EXPECT_EQ(times_of(at("epoch.png")).modified, 0);
  // Without the option the output is as new as its writing.
  ASSERT_EQ(run("convert ts.2bp plain.png").status, 0);
  EXPECT_GT(times_of(at("plain.png")).modified, modified + 3600 * kSecond);
}

TEST_F(CliTest, PreserveKeepsNothingOfStandardStreamsAndVerboseSaysSo) {
  put("ts.2bp", encode_2bp(sample_picture()));
  set_times(at("ts.2bp"), kMarch2005 * kSecond, kMarch2005 * kSecond);
  Outcome from_input = run("convert -p -v - from-input.png <ts.2bp");
  EXPECT_EQ(from_input.status, 0) << from_input.err;
  EXPECT_EQ(from_input.err, "ce2bp: --preserve keeps no times: standard input has none\n");
  EXPECT_GT(times_of(at("from-input.png")).modified, (kMarch2005 + 3600) * kSecond);
  Outcome to_output = run("convert -p -v ts.2bp - --to png", "", at("piped.png").string());
  EXPECT_EQ(to_output.status, 0) << to_output.err;
  EXPECT_EQ(to_output.err, "ce2bp: --preserve keeps no times: standard output is no file\n");
  EXPECT_EQ(run("convert -p - quiet.png <ts.2bp").err, "") << "only -v says so";
  // Past 2262 nanoseconds since 1970 no longer fit 64 bits (ext4 keeps
  // times up to 2446): such a time is not kept, never kept wrapped round.
  constexpr int64_t kYear2400 = 13569465600;
  put("far.2bp", encode_2bp(sample_picture()));
  timespec far[2] = {{static_cast<time_t>(kYear2400), 0}, {static_cast<time_t>(kYear2400), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, at("far.2bp").c_str(), far, 0), 0);
  Outcome beyond = run("convert -p -v far.2bp far.png");
  EXPECT_EQ(beyond.status, 0) << beyond.err;
  EXPECT_NE(beyond.out.find("--preserve keeps no times for far.2bp"), std::string::npos) << beyond.out;
  EXPECT_GT(times_of(at("far.png")).modified, (kMarch2005 + 3600) * kSecond);
}

TEST_F(CliTest, UpdateTakesTimesEqualAtTheCoarserStepOfTheTwoAsUpToDate) {
  struct Case {
    const char* what;
    int64_t input, output;  // nanoseconds past kMarch2005
    bool kept;
  };
  const Case cases[] = {
      // vfat stores an output given 10:00:01.5 as 10:00:00.
      {"2 s step, same step", 1500000000, 0, true},
      {"2 s step, input a step later", 2500000000, 0, false},
      // A whole odd second: a 1 s step.
      {"1 s step, same second", 1700000000, 1000000000, true},
      {"1 s step, input a second later", 2100000000, 1000000000, false},
      // NTFS keeps 100 ns.
      {"100 ns step, within it", 300000170, 300000100, true},
      {"100 ns step, input a step later", 300000250, 300000100, false},
      {"nanoseconds both, input newer", 1000000003, 1000000001, false},
      {"nanoseconds both, output newer", 1000000001, 1000000003, true},
  };
  put("in.2bp", encode_2bp(sample_picture()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (windows_ && (c.input % 100 != 0 || c.output % 100 != 0)) continue;  // Windows sees 100 ns at best
    put("out.png", {'o', 'l', 'd'});
    set_times(at("in.2bp"), kMarch2005 * kSecond + c.input, kMarch2005 * kSecond);
    set_times(at("out.png"), kMarch2005 * kSecond + c.output, kMarch2005 * kSecond);
    Outcome result = run("convert -v --update in.2bp out.png");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.kept ? "kept out.png: not older than in.2bp\nkept 1 existing output\n" : "in.2bp -> out.png\n");
  }
}

}  // namespace
}  // namespace ce2bp::test
