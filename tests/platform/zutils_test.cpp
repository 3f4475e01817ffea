/*
 * Tests the small utilities the rest of the program builds on: random numbers and distributions,
 * tolerant arithmetic, assertion reports, text and path handling, a node pool and option parsing.
 * Most tests run a table of cases whose why text is put in the trace, so a failure names its case.
 * The random tests use fixed seeds, which makes their statistical tolerances repeatable rather
 * than a matter of luck. Tests that change state shared by the process, such as the report hook or
 * the working folder, put it back when they finish.
 */
#include "platform/zutils/command_line_arguments.h"
#include "platform/zutils/distributions.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/intrusive_list_alloc.h"
#include "platform/zutils/meta_filename.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/assert_reports.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ZUtils::CSimpleRandomNumberGenerator;

// ---------------------------------------------------------------- random stream

// Reference values computed independently from the published xoshiro256**
// and SplitMix64 algorithms; they pin the stream so that results of stored
// scenarios stay valid across compilers and platforms.
TEST(RandomNumberGenerator, FirstValuesMatchReferenceAlgorithm) {
  struct Row {
    const char* why;
    std::uint32_t seed;
    std::uint32_t longs[3];
    double doubles[3];
  };
  const Row rows[] = {
      {"seed 0", 0, {0x99ec5f36u, 0xbf6e1f78u, 0x1a5f849du}, {0.6012629994179048, 0.7477740925472398, 0.10301998939503632}},
      {"seed 42", 42, {0x15780b2eu, 0x6104d986u, 0xae175332u}, {0.08386297105988216, 0.3789802506626686, 0.6800434110281394}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Each call advances its generator, so the two kinds of value need one generator each to start
    // from the same state. Both views come from the same draw: 0x99ec5f36 / 2^32 is about 0.60126,
    // the first double of seed 0.
    CSimpleRandomNumberGenerator longs(r.seed);
    CSimpleRandomNumberGenerator doubles(r.seed);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(longs.GetRandomUnsignedLong(), r.longs[i]);
      // Compared exactly, not within a tolerance, because a change in the last bit would already
      // change stored results.
      EXPECT_EQ(doubles.GetRandomDouble(), r.doubles[i]);
    }
  }
}

TEST(RandomNumberGenerator, SameSeedSameStreamAndReinitializeRestarts) {
  CSimpleRandomNumberGenerator a(12345);
  CSimpleRandomNumberGenerator b(12345);
  CSimpleRandomNumberGenerator other(12346);
  std::vector<double> first;
  bool anyDifferent = false;
  for (int i = 0; i < 100; ++i) {
    const double va = a.GetRandomDouble();
    EXPECT_EQ(va, b.GetRandomDouble());
    // Once a difference is found, the short circuit stops drawing from other. That is harmless, as
    // a single difference is all the test needs.
    anyDifferent = anyDifferent || va != other.GetRandomDouble();
    first.push_back(va);
  }
  EXPECT_TRUE(anyDifferent) << "neighbouring seeds must give different streams";
  a.Reinitialize(12345);
  for (double v : first) {
    EXPECT_EQ(a.GetRandomDouble(), v);
  }
}

TEST(RandomNumberGenerator, DoublesStayInHalfOpenUnitInterval) {
  CSimpleRandomNumberGenerator g(7);
  constexpr int kDraws = 200000;
  double sum = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double v = g.GetRandomDouble();
    // ASSERT stops at the first bad value instead of reporting up to 200000 of them.
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    sum += v;
  }
  // The standard error of this mean is 0.289 / sqrt(200000), about 0.00065, so the tolerance is
  // more than seven times as wide.
  EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
}

// ---------------------------------------------------------------- distributions

struct Moments {
  double mean = 0.0;
  double sd = 0.0;
  double min = std::numeric_limits<double>::max();
  // lowest() is the most negative double. min() would be the smallest positive one, and a maximum
  // over negative samples would then be wrong.
  double max = std::numeric_limits<double>::lowest();
};

// Draws from a generator of its own, so a given seed and number of draws yield the same moments
// whatever ran before.
template <typename Distribution>
Moments sampleMoments(const Distribution& d, std::uint32_t seed, int draws) {
  CSimpleRandomNumberGenerator g(seed);
  double sum = 0.0;
  double sumSq = 0.0;
  Moments m;
  for (int i = 0; i < draws; ++i) {
    const double v = d.Sample(g);
    sum += v;
    sumSq += v * v;
    m.min = std::min(m.min, v);
    m.max = std::max(m.max, v);
  }
  m.mean = sum / draws;
  // The variance is the mean of the squares minus the square of the mean. With hardly any spread,
  // rounding can push it just below zero, and the square root would then be NaN.
  m.sd = std::sqrt(std::max(0.0, sumSq / draws - m.mean * m.mean));
  return m;
}

constexpr int kManyDraws = 200000;

TEST(Distributions, UniformStaysInBoundsWithCentredMean) {
  ZUtils::CUniformDistribution d(0.0, 1.0);
  // The object is built with other bounds first, so this also shows that Set replaces them
  // completely.
  d.Set(600.0, 900.0);
  const Moments m = sampleMoments(d, 3, kManyDraws);
  EXPECT_GE(m.min, 600.0);
  // Strictly below the upper bound, in keeping with draws that never reach 1.0.
  EXPECT_LT(m.max, 900.0);
  EXPECT_NEAR(m.mean, 750.0, 1.0);
}

TEST(Distributions, NegExpHasRequestedMeanAndStaysBelowMaximum) {
  struct Row {
    const char* why;
    double mean;
    double maximum;
    double expectedMean;
  };
  // A maximum of 6 x mean + 15 cuts off almost nothing; a maximum equal to
  // the mean cuts off a lot: E = mean - max e^{-max/mean} / (1 - e^{-max/mean}).
  const double cutMean = 1.0 - std::exp(-1.0) / (1.0 - std::exp(-1.0));
  // 1800 vehicles an hour are one every 3600 / 1800 = 2 seconds, and the maximum is 6 * 2 + 15 =
  // 27. For 360 vehicles the same steps give 10 and 75.
  const Row rows[] = {
      {"gap of 1800 veh/h", 2.0, 27.0, 2.0},
      {"gap of 360 veh/h", 10.0, 75.0, 10.0},
      {"cut at the mean", 1.0, 1.0, cutMean},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZUtils::CNegExpDistribution d(1.0, 1.0);
    d.Set(r.mean, r.maximum);
    const Moments m = sampleMoments(d, 11, kManyDraws);
    EXPECT_GE(m.min, 0.0);
    EXPECT_LE(m.max, r.maximum);
    // The tolerance is 1 % of the mean because the spread of this distribution grows with its
    // mean.
    EXPECT_NEAR(m.mean, r.expectedMean, r.expectedMean * 0.01);
  }
}

TEST(Distributions, NegExpWithEnormousMeanStaysFinite) {
  // No volume: the mean gap is half the largest double and the maximum
  // overflows to infinity; the gap must still be a finite number.
  constexpr double kNoVolumeMean = 8.988465674311579e307;
  // An exponential value exceeds twice its mean with probability e^-2, about 13.5 %. Twice this
  // mean is the largest double, so without a limit roughly 135 of the 1000 gaps would overflow.
  ZUtils::CNegExpDistribution d(kNoVolumeMean, 6 * kNoVolumeMean + 15);
  CSimpleRandomNumberGenerator g(1);
  for (int i = 0; i < 1000; ++i) {
    const double gap = d.Sample(g);
    ASSERT_TRUE(std::isfinite(gap));
    ASSERT_GE(gap, 0.0);
  }
}

TEST(Distributions, BoundedNormalStaysInBoundsWithExpectedMean) {
  // Expected means of the normal distribution conditioned on [a, b]:
  // mean + sd * (phi(alpha) - phi(beta)) / (Phi(beta) - Phi(alpha)).
  struct Row {
    const char* why;
    double mean, sd, lower, upper;
    double expectedMean;
    double meanTolerance;
  };
  // The tail rows lie at least five standard deviations from the mean, where fewer than one plain
  // normal draw in a million falls; sampling by trial and rejection would hardly finish there. For
  // the raised lower bound the formula gives 0.5 + 0.15 * 0.009855 / 0.995741, about 0.50148.
  const Row rows[] = {
      {"driver distribution, symmetric bounds", 0.5, 0.15, 0.0, 1.0, 0.5, 0.002},
      {"driver distribution 3, raised lower bound", 0.5, 0.15, 0.1, 1.0, 0.501484, 0.002},
      {"unbounded in effect", 10.0, 2.0, -1e9, 1e9, 10.0, 0.02},
      {"both bounds far in the upper tail", 0.0, 1.0, 5.0, 6.0, 5.183147, 0.005},
      {"both bounds far in the lower tail", 0.0, 1.0, -6.0, -5.0, -5.183147, 0.005},
      {"bounds given in the wrong order", 0.5, 0.15, 1.0, 0.0, 0.5, 0.002},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const ZUtils::CNormalDistribution d(r.mean, r.sd, r.lower, r.upper);
    const Moments m = sampleMoments(d, 5, kManyDraws);
    // min and max put the bounds in order, which the row with swapped bounds needs.
    EXPECT_GE(m.min, std::min(r.lower, r.upper));
    EXPECT_LE(m.max, std::max(r.lower, r.upper));
    EXPECT_NEAR(m.mean, r.expectedMean, r.meanTolerance);
  }
  // The spread is checked only for bounds that cut nothing off; tighter ones would make it smaller
  // than the given sd.
  const Moments wide = sampleMoments(ZUtils::CNormalDistribution(10.0, 2.0, -1e9, 1e9), 9, kManyDraws);
  EXPECT_NEAR(wide.sd, 2.0, 0.02);
}

TEST(Distributions, NormalWithoutSpreadGivesMeanInsideBounds) {
  CSimpleRandomNumberGenerator g(1);
  EXPECT_EQ(ZUtils::CNormalDistribution(0.5, 0.0, 0.0, 1.0).Sample(g), 0.5);
  // The mean of 2 lies outside the bounds, so the nearest bound is returned.
  EXPECT_EQ(ZUtils::CNormalDistribution(2.0, 0.0, 0.0, 1.0).Sample(g), 1.0);
}

TEST(Distributions, EachSampleTakesExactlyOneDraw) {
  // Later values of a stream must not depend on the values drawn before.
  CSimpleRandomNumberGenerator used(99);
  CSimpleRandomNumberGenerator reference(99);
  ZUtils::CUniformDistribution(0.0, 1.0).Sample(used);
  ZUtils::CNegExpDistribution(2.0, 27.0).Sample(used);
  // The bounds sit far in the tail on purpose: a sampler that drew again until it hit them would
  // use up many draws here.
  ZUtils::CNormalDistribution(0.0, 1.0, 5.0, 6.0).Sample(used);
  for (int i = 0; i < 3; ++i) {
    reference.GetRandomDouble();
  }
  // The next values agree only if the three samples moved the stream on by the same three steps as
  // the reference.
  EXPECT_EQ(used.GetRandomUnsignedLong(), reference.GetRandomUnsignedLong());
}

TEST(Distributions, StandardNormalQuantileKnownValues) {
  struct Row {
    const char* why;
    double p;
    double x;
  };
  const Row rows[] = {
      {"median", 0.5, 0.0},
      {"97.5 %", 0.975, 1.959963984540054},
      {"2.5 %", 0.025, -1.959963984540054},
      {"deep lower tail", 1e-10, -6.361340902404056},
      {"upper tail", 0.999, 3.090232306167813},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(ZUtils::StandardNormalQuantile(r.p), r.x, 1e-12);
  }
  // Checked for equality, since the difference of two infinities is NaN and would fail any
  // tolerance.
  EXPECT_EQ(ZUtils::StandardNormalQuantile(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ZUtils::StandardNormalQuantile(1.0), std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------- numbers

TEST(Numeric, TolerantComparisons) {
  struct Row {
    const char* why;
    double a, b, tolerance;
    bool near, nearOrGreater;
  };
  // The second comparison is one-sided: 5.02 is outside the tolerance of 0.01 but still counts as
  // greater, whereas 4.98 fails both. NaN must fail both too.
  const Row rows[] = {
      {"equal", 5.0, 5.0, 0.01, true, true},
      {"just inside below", 4.995, 5.0, 0.01, true, true},
      {"outside below", 4.98, 5.0, 0.01, false, false},
      {"outside above", 5.02, 5.0, 0.01, false, true},
      {"NaN", std::nan(""), 5.0, 0.01, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ZUtils::equalsNear(r.a, r.b, r.tolerance), r.near);
    EXPECT_EQ(ZUtils::equalsNearOrGreater(r.a, r.b, r.tolerance), r.nearOrGreater);
  }
}

TEST(Numeric, RoundToDecimalPlaces) {
  struct Row {
    const char* why;
    double value;
    int decimals;
    double expected;
  };
  // In the last row, scaling 1e300 by 10^12 would exceed the largest double, about 1.8e308, so the
  // value has to come back unchanged.
  const Row rows[] = {
      {"half rounds away from zero", 2.5, 0, 3.0},
      {"negative half", -2.5, 0, -3.0},
      {"clock drift removed", 10.000000000001, 0, 10.0},
      {"four places", 1.23456, 4, 1.2346},
      {"twelve places of a mantissa", 0.7071067811865476, 12, 0.707106781187},
      {"too large to scale stays", 1e300, 12, 1e300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_DOUBLE_EQ(ZUtils::round(r.value, r.decimals), r.expected);
  }
  EXPECT_EQ(ZUtils::getLCM(4, 6), 12u);
  // A zero operand gives zero instead of a division by zero or an endless search.
  EXPECT_EQ(ZUtils::getLCM(0, 6), 0u);
}

// ---------------------------------------------------------------- assertion report

class PostAssertTest : public zolvan::testing::CollectsAssertReports {};

TEST_F(PostAssertTest, ReportCarriesFileLineSignatureAndMessageAndIsCounted) {
  // The counter belongs to the whole process and may not be zero here, so the test compares the
  // increase.
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  ZUtils::PostAssert("struktur", 884, "void remove_from_active_lanes(CLaneSimData*)");
  // Narrow and wide messages both arrive as wide text in the report, as the checks on message and
  // formatted text show.
  ZUtils::PostAssertWithMessage(std::string("TlsAlloc failed"), "MultithreadingInitExit", 35, "f()");
  ZUtils::PostAssertWithMessage(std::wstring(L"Interval sorting f\u00e4iled."), "PTStopHandler", 466, "g()");
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 3);
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_EQ(reports_[0].file, "struktur");
  EXPECT_EQ(reports_[0].line, 884);
  EXPECT_EQ(reports_[0].signature, "void remove_from_active_lanes(CLaneSimData*)");
  EXPECT_TRUE(reports_[0].message.empty());
  EXPECT_EQ(reports_[1].message, L"TlsAlloc failed");
  EXPECT_EQ(ZUtils::FormatAssertReport(reports_[2]),
            L"Assertion in PTStopHandler, line 466, g(): Interval sorting f\u00e4iled.");
  // Without a message the colon and blank that would introduce it are left out as well.
  EXPECT_EQ(ZUtils::FormatAssertReport(reports_[0]),
            L"Assertion in struktur, line 884, void remove_from_active_lanes(CLaneSimData*)");
}

TEST_F(PostAssertTest, NullTextsAreReportedAsEmpty) {
  // Null must be turned into empty text before it reaches a string, because constructing
  // std::string from a null pointer is undefined.
  ZUtils::PostAssert(nullptr, 1, nullptr);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].file, "");
  EXPECT_EQ(reports_[0].signature, "");
}

TEST(PostAssert, DefaultHookWritesOneLineToStandardError) {
  // Passing null selects the default hook, and the call returns the one in place before. It is
  // kept so that it can be put back for later tests.
  const ZUtils::AssertReportHook previous = ZUtils::SetAssertReportHook(nullptr);
  ::testing::internal::CaptureStderr();
  ZUtils::PostAssertWithMessage(std::string("broken"), "liste", 12, "ListeEnde(TListe*)");
  const std::string written = ::testing::internal::GetCapturedStderr();
  ZUtils::SetAssertReportHook(previous);
  EXPECT_EQ(written, "Assertion in liste, line 12, ListeEnde(TListe*): broken\n");
}

// ---------------------------------------------------------------- text

TEST(TextConversion, Utf8RoundTripAndInvalidBytes) {
  // The characters take two, three and four bytes in UTF-8, so the round trip covers each
  // multi-byte length.
  const std::wstring text = L"Ung\u00fcltiger Dateiname \u20ac \U0001F697";
  EXPECT_EQ(ZUtils::Utf8ToWide(ZUtils::WideToUtf8(text)), text);
  // The literal is split because b would otherwise be read as part of the hex escape. One bad byte
  // becomes one replacement character, and the valid letters around it remain.
  EXPECT_EQ(ZUtils::Utf8ToWide("a\xff" "b"), L"a\ufffd" L"b");
  EXPECT_EQ(ZUtils::Utf8ToWide("\xc3"), L"\ufffd") << "a sequence cut off at the end";
  EXPECT_EQ(ZUtils::Utf8ToWide("\xc0\xaf"), L"\ufffd\ufffd") << "overlong form of '/'";
  std::wstring lowered = L"ABC-\u00c4\u00e4";
  ZUtils::LowerString(lowered);
  EXPECT_EQ(lowered, L"abc-\u00c4\u00e4") << "only ASCII capitals change";
}

// ---------------------------------------------------------------- paths

// A fresh folder under the temporary folder, removed afterwards; the working
// folder is restored.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorkingDirectory_ = ZUtils::GetWorkingDirectory();
    // The process number keeps test programs that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("zutils_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Comes before the removal, so that the process is not left standing in a deleted folder,
    // where later relative paths would fail.
    ZUtils::SetWorkingDirectory(savedWorkingDirectory_);
    fs::remove_all(folder_);
  }
  // The temporary stream closes at the end of the statement, so the file is complete on disk when
  // the call returns.
  void touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  std::wstring wide() const { return ZUtils::Utf8ToWide(folder_.string()); }

  fs::path folder_;
  std::wstring savedWorkingDirectory_;
};

TEST(FilePathTest, SplitsIntoFolderNameAndExtension) {
  struct Row {
    const char* why;
    const wchar_t* full;
    const wchar_t* folder;
    const wchar_t* folderWithSeparator;
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* nameWithExtension;
  };
  // The extension starts after the last dot, so b.c.d splits into b.c and d, but a dot at the
  // start of a name belongs to the name. The root keeps its separator even where the folder is
  // asked for without one, since nothing would be left otherwise.
  const Row rows[] = {
      {"absolute", L"/data/nets/town.inpx", L"/data/nets", L"/data/nets/", L"town", L"inpx", L"town.inpx"},
      {"no folder", L"town.inpx", L"", L"", L"town", L"inpx", L"town.inpx"},
      {"two dots", L"a/b.c.d", L"a", L"a/", L"b.c", L"d", L"b.c.d"},
      {"hidden file", L"a/.config", L"a", L"a/", L".config", L"", L".config"},
      {"in the root", L"/x.txt", L"/", L"/", L"x", L"txt", L"x.txt"},
      {"doubled separator", L"a//b.txt", L"a", L"a/", L"b", L"txt", L"b.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const ZUtils::FilePath p(r.full);
    EXPECT_EQ(p.GetFullPath(false), r.folder);
    EXPECT_EQ(p.GetFullPath(true), r.folderWithSeparator);
    EXPECT_EQ(p.GetFileName(), r.name);
    EXPECT_EQ(p.GetExtension(), r.extension);
    EXPECT_EQ(p.GetFileNameWithExtension(), r.nameWithExtension);
    EXPECT_FALSE(p.IsEmpty());
  }
}

TEST(FilePathTest, FolderReplacementNumberingAndReset) {
  ZUtils::FilePath layout(L"town.layx");
  ZUtils::FilePath network(L"/data/nets/town.inpx");
  ASSERT_TRUE(layout.GetFullPath(false).empty());
  // Only the folder changes; the layout keeps its own name and extension.
  layout.SetFullPath(network.GetFullPath(true));
  EXPECT_EQ(layout.GetFullFileName(), L"/data/nets/town.layx");

  // The number is padded with zeros to 3 digits, so 7 becomes 007. The width is a minimum: 1234
  // below is not cut.
  network.SetFileNumber(7, 3);
  EXPECT_EQ(network.GetFullFileName(), L"/data/nets/town_007.inpx");
  network.SetFileNumber(1234, 3);
  EXPECT_EQ(network.GetFileNameWithExtension(), L"town_1234.inpx") << "a new number replaces the old one";

  network.Reset();
  EXPECT_TRUE(network.IsEmpty());
  EXPECT_EQ(network.GetFullFileName(), L"");
  EXPECT_FALSE(network.FileExists());
}

TEST_F(TempFolder, ExistenceQueriesAndNextFreeFileNumber) {
  // Only 001 and 004 count for paths and weg. The others fail on a suffix that is no number,
  // another extension or another prefix. The answer is the highest number plus one, 5, and the
  // gaps at 2 and 3 are not filled.
  touch("paths_001.weg");
  touch("paths_004.weg");
  touch("paths_x05.weg");
  touch("paths_009.bew");
  touch("other_010.weg");
  EXPECT_EQ(ZUtils::GetNewFileNumber(wide(), L"paths", L"weg"), 5u);
  // The extension may be given with or without its dot; 9 is the highest here, so 10 follows.
  EXPECT_EQ(ZUtils::GetNewFileNumber(wide(), L"paths", L".bew"), 10u);
  EXPECT_EQ(ZUtils::GetNewFileNumber(wide(), L"none", L"weg"), 1u);
  EXPECT_EQ(ZUtils::GetNewFileNumber(wide() + L"/missing", L"paths", L"weg"), 1u);

  // The two queries exclude each other: PathExists accepts folders alone and FileExists refuses
  // them.
  EXPECT_TRUE(ZUtils::PathExists(wide()));
  EXPECT_FALSE(ZUtils::PathExists(wide() + L"/paths_001.weg"));
  EXPECT_TRUE(ZUtils::FileExists(wide() + L"/paths_001.weg"));
  EXPECT_FALSE(ZUtils::FileExists(wide()));
  EXPECT_FALSE(ZUtils::FileExists(L""));
  EXPECT_TRUE(ZUtils::FilePath(wide() + L"/paths_004.weg").FileExists());
}

TEST_F(TempFolder, WorkingDirectoryAndMetaFilenames) {
  ASSERT_TRUE(ZUtils::SetWorkingDirectory(wide()));
  // A failed change must leave the working folder as it was, which the comparison two lines on
  // confirms.
  EXPECT_FALSE(ZUtils::SetWorkingDirectory(wide() + L"/missing"));
  // The system reports the working folder with symbolic links resolved, and the temporary folder
  // may be reached through one, so the expected path is resolved too.
  const std::wstring canonical = ZUtils::Utf8ToWide(fs::canonical(folder_).string());
  EXPECT_EQ(ZUtils::GetWorkingDirectory(), canonical);

  // No folder sub is ever created, so sub/.. must be removed from the text alone, without asking
  // the file system.
  const ZUtils::CMetaFilename relative(L"sub/../params/driver.dat");
  EXPECT_EQ(relative.GetFullFilename(), canonical + L"/params/driver.dat");
  EXPECT_EQ(relative.GetRelativeFileName(), L"params/driver.dat");
  EXPECT_EQ(relative.GetFileNameWithExtension(), L"driver.dat");

  const ZUtils::CMetaFilename absolute(L"/opt/x/../lib/model.so");
  EXPECT_EQ(absolute.GetFullFilename(), L"/opt/lib/model.so");

  const ZUtils::CMetaFilename empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetFullFilename(), L"");
  EXPECT_TRUE(empty < relative);
}

TEST(FileSystemQueries, ExecutableAndTemporaryFolders) {
  // The test program is built in <build>/tests.
  const std::wstring expected = ZUtils::Utf8ToWide(fs::canonical(fs::path(ZOLVAN_BINARY_DIR) / "tests").string());
  EXPECT_EQ(ZUtils::GetExecutableDirectory(), expected);
  EXPECT_TRUE(ZUtils::PathExists(ZUtils::GetTempDirectory()));
  // The temporary folder is $TMPDIR, which every test program sets to a
  // folder of its own (tests/common/test_working_folder.cpp): what the
  // program writes there (its message log) stays out of the shared /tmp.
  const char* tmpdir = std::getenv("TMPDIR");
  // ASSERT rather than EXPECT, because the lines below build strings from the pointer.
  ASSERT_NE(tmpdir, nullptr);
  EXPECT_EQ(ZUtils::GetTempDirectory(), ZUtils::Utf8ToWide(tmpdir));
  EXPECT_NE(std::string(tmpdir).find("/zolvan_test_" + std::to_string(::getpid()) + "_"), std::string::npos) << tmpdir;
}

// ---------------------------------------------------------------- node pool

struct Node {
  // The pool chains its free nodes through this member, so a free node needs no list entry of its
  // own.
  Node* next = nullptr;
  const void* element = nullptr;
  double distance = std::numeric_limits<double>::lowest();
};

TEST(IntrusiveListAlloc, BlocksAreMadeOnlyWhenTheChainRunsDry) {
  // Nodes come in blocks of 100, and an unused pool holds none. The first Take makes a block and
  // hands out one node, which leaves 99.
  ZUtils::IntrusiveListAlloc<Node, 100> pool;
  EXPECT_EQ(pool.BlockCount(), 0u);
  std::vector<Node*> taken;
  taken.push_back(pool.Take());
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.Count(), 99u);
  EXPECT_EQ(taken[0]->distance, std::numeric_limits<double>::lowest()) << "fresh nodes hold their defaults";
  // Starts at 1 because one node is already taken; 99 more empty the first block exactly, without
  // making a second.
  for (int i = 1; i < 100; ++i) {
    taken.push_back(pool.Take());
  }
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.Count(), 0u);
  taken.push_back(pool.Take());
  EXPECT_EQ(pool.BlockCount(), 2u) << "the 101st node needs a second block";

  pool.Give(taken.back());
  EXPECT_EQ(pool.Take(), taken.back()) << "a node given back is the next one taken";
}

TEST(IntrusiveListAlloc, ChainSplicesInFrontAndSetsTailOfEmptyPool) {
  // With blocks of 4, the four takes below drain the pool completely. That is the state in which a
  // returned chain has to set the tail anew.
  ZUtils::IntrusiveListAlloc<Node, 4> pool;
  Node* a = pool.Take();
  Node* b = pool.Take();
  Node* c = pool.Take();
  Node* d = pool.Take();
  ASSERT_EQ(pool.Count(), 0u);
  ASSERT_EQ(pool.Tail(), nullptr);

  pool.GiveChain(nullptr, nullptr, 0);
  EXPECT_EQ(pool.Count(), 0u) << "an empty chain changes nothing";

  // The caller links the nodes of a chain itself and passes first node, last node and count; the
  // pool is then joined on behind the last.
  a->next = b;
  pool.GiveChain(a, b, 2);
  EXPECT_EQ(pool.Head(), a);
  EXPECT_EQ(pool.Tail(), b) << "the chain's tail becomes the empty pool's tail";
  c->next = d;
  // This time the pool is not empty, so the chain goes in front and the old tail b stays. The
  // resulting order is c, d, a, b.
  pool.GiveChain(c, d, 2);
  EXPECT_EQ(pool.Head(), c);
  EXPECT_EQ(d->next, a);
  EXPECT_EQ(pool.Tail(), b);
  EXPECT_EQ(pool.Count(), 4u);
  for (Node* expected : {c, d, a, b}) {
    EXPECT_EQ(pool.Take(), expected);
  }
  // All four takes were served by returned nodes, so no further block was needed.
  EXPECT_EQ(pool.BlockCount(), 1u);
}

// ---------------------------------------------------------------- command line

ZUtils::CommandLineArguments programOptions() {
  ZUtils::CommandLineArguments options(3);
  options.Add(L"o", L"output", L"Allows a more verbose output.", false);
  options.Add(L"", L"automation", L"COM initialization mode.", false);
  options.Add(L"", L"version", L"Gets version information.", false);
  options.Add(L"", L"force3d", L"Forces the 3D render engine to start.", false);
  return options;
}

TEST(CommandLineArguments, ParsesDashAndSlashFormsOfShortAndLongNames) {
  struct Row {
    const char* why;
    std::vector<std::wstring> words;
    bool ok;
    bool output, automation, version, force3d;
  };
  // An unknown word with a slash passes as an ordinary word, because it may be an absolute path,
  // while an unknown word with a dash is an error. Parsing goes on after the error, so -o is still
  // found behind -bogus. Letter case does not matter, and the first word is skipped as the
  // program's name.
  const Row rows[] = {
      {"no options", {L"zolvan"}, true, false, false, false, false},
      {"network file only", {L"zolvan", L"town.inpx"}, true, false, false, false, false},
      {"short name", {L"zolvan", L"town.inpx", L"-o"}, true, true, false, false, false},
      {"long name, slash, any case", {L"zolvan", L"/Automation"}, true, false, true, false, false},
      {"several options", {L"zolvan", L"-version", L"/force3d", L"-OUTPUT"}, true, true, false, true, true},
      {"program word is never an option", {L"-version"}, true, false, false, false, false},
      {"absolute file name is no option", {L"zolvan", L"/data/town.inpx", L"-o"}, true, true, false, false, false},
      {"unknown dash option fails, others still found", {L"zolvan", L"-bogus", L"-o"}, false, true, false, false, false},
      {"layout word is unknown to the table", {L"zolvan", L"net.inpx", L"-blayout.layx"}, false, false, false, false, false},
      {"lone dash is a word", {L"zolvan", L"-"}, true, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZUtils::CommandLineArguments options = programOptions();
    EXPECT_EQ(options.Parse(r.words), r.ok);
    // The error text is empty exactly when parsing succeeds.
    EXPECT_EQ(options.GetErrorText().empty(), r.ok);
    EXPECT_EQ(options.Get(L"o").HasFound(), r.output);
    // Short and long name lead to the same option, whichever of them stood on the command line.
    EXPECT_EQ(options.Get(L"output").HasFound(), r.output);
    EXPECT_EQ(options.Get(L"automation").HasFound(), r.automation);
    EXPECT_EQ(options.Get(L"version").HasFound(), r.version);
    EXPECT_EQ(options.Get(L"force3d").HasFound(), r.force3d);
  }
}

TEST(CommandLineArguments, PrefixChoiceMandatoryOptionsAndReparse) {
  ZUtils::CommandLineArguments dashOnly(ZUtils::CommandLineArguments::kDashPrefix);
  dashOnly.Add(L"v", L"version", L"", false);
  // With the slash not allowed as a prefix, /version is an ordinary word, so parsing succeeds
  // without finding the option.
  EXPECT_TRUE(dashOnly.Parse({L"zolvan", L"/version"}));
  EXPECT_FALSE(dashOnly.Get(L"version").HasFound()) << "'/' does not introduce options here";

  ZUtils::CommandLineArguments mandatory;
  mandatory.Add(L"n", L"net", L"", true);
  EXPECT_FALSE(mandatory.Parse({L"zolvan"}));
  // The message uses the long name although the option has a short one; either form satisfies it,
  // as the next parses show.
  EXPECT_EQ(mandatory.GetErrorText(), L"missing option \"-net\"");
  EXPECT_TRUE(mandatory.Parse({L"zolvan", L"-n"}));
  EXPECT_TRUE(mandatory.Get(L"net").HasFound());
  EXPECT_TRUE(mandatory.Parse({L"zolvan", L"-net"}));

  ZUtils::CommandLineArguments options = programOptions();
  // Uses the overload for a program's own narrow argument array, with the count given first.
  const char* argv[] = {"zolvan", "-force3d"};
  EXPECT_TRUE(options.Parse(2, argv));
  EXPECT_TRUE(options.Get(L"force3d").HasFound());
  EXPECT_TRUE(options.Parse({L"zolvan"}));
  EXPECT_FALSE(options.Get(L"force3d").HasFound()) << "a new parse forgets the old one";
  // Asking for a name that was never added gives an option that is not found, rather than an
  // error.
  EXPECT_FALSE(options.Get(L"never-added").HasFound());
}

}  // namespace
