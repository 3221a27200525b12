// The reader's sink: it hears where every word stands and what became of
// it, and the records read with it are those read without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preset/preset_parser.hpp"
#include "preset/preset_reader.hpp"
#include "presets/preset_reading.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

// Field by field (padding bytes are no part of a record).
bool same(const AnalysisSettings& a, const AnalysisSettings& b) {
  // Floats are compared exactly, as both readings parse the same bytes. A field added to a record
  // must be added to its overload too, or a difference in it goes unnoticed.
  return a.wsize == b.wsize && a.fftsize == b.fftsize && a.t1 == b.t1 && a.t2 == b.t2 &&
         a.left_dB_floor == b.left_dB_floor && a.right_dB_floor == b.right_dB_floor && a.peak_height == b.peak_height &&
         a.peak_threshold == b.peak_threshold && a.peak_width == b.peak_width && a.window_type == b.window_type &&
         a.peak_mode == b.peak_mode && a.peak_match_type == b.peak_match_type;
}
bool same(const RelativeSettings& a, const RelativeSettings& b) {
  return a.t1_rel == b.t1_rel && a.t2_rel == b.t2_rel && a.wsize_rel == b.wsize_rel && a.peak_coef == b.peak_coef &&
         a.res_coef == b.res_coef;
}
bool same(const MergeSettings& a, const MergeSettings& b) {
  return a.res_threshold == b.res_threshold && a.max_d_band == b.max_d_band && a.min_d_reldeltaT == b.min_d_reldeltaT &&
         a.res_match_type == b.res_match_type && a.check_mode == b.check_mode;
}

template <typename Record>
bool same_records(const std::list<Record>& a, const std::list<Record>& b) {
  // Equal sizes are settled first, because the loop tests only i against its end and advances j
  // unchecked.
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i, ++j) {
    if (!same(*i, *j)) return false;
  }
  return true;
}

// Does nothing but count, so any difference between the two readings would come from the sink's
// presence alone.
class NullSink final : public PresetSink {
 public:
  void token(const PresetToken&) override { ++count; }
  int count = 0;
};

TEST(PresetSinkCorpus, RecordsAreTheSameWithAndWithoutTheSink) {
  const std::string corpus = test::corpus_dir();
  ASSERT_FALSE(corpus.empty());
  for (const std::string& path : std::vector<std::string>{corpus + "/presets/p1_default_1iter.preset",
                                 corpus + "/presets/p3_three_iter_doubling.preset",
                                 std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset"}) {
    AnalysisSteps a1, a2;
    RelativeSteps r1, r2;
    MergeSteps m1, m2;
    std::int32_t d1 = -7, d2 = -7;
    // Each reading fills its own lists, one through the overload without a sink and one through
    // the overload with it.
    read_preset(path.c_str(), a1, r1, m1, d1);
    NullSink sink;
    read_preset(path.c_str(), a2, r2, m2, d2, sink);
    // Shows that the sink was really called; otherwise equal records would prove nothing about it.
    EXPECT_GT(sink.count, 80) << path;
    EXPECT_TRUE(same_records(a1, a2)) << path;
    EXPECT_TRUE(same_records(r1, r2)) << path;
    EXPECT_TRUE(same_records(m1, m2)) << path;
    EXPECT_EQ(d1, d2) << path;
  }
}

// Traces six words over four lines. In the third line the comment takes columns 14 to 20, so the
// quoted word starts at 22, the column of its opening quote. In the fourth the tab counts as one
// byte, which puts 'Yes' at column 2.
TEST(PresetSink, PlacesCountLinesOfEveryEndingAndColumnsInBytes) {
  test::TempDir dir;
  const std::string path = dir.file("p.preset");
  // "\r\n", a lone "\r" and "\n" each end one line; a comment is no word.
  test::write_file(path, "Analysis_Settings\r\nOut_Typing\rFormat_Sdif  /* c */ \"a b\"\n\tYes x");
  const presets::PresetReading r = presets::read_preset_words(path);
  // Fatal, since the checks below index up to words[5].
  ASSERT_EQ(r.words.size(), 6u);
  const auto at = [&](std::size_t i) { return std::make_pair(r.words[i].place.line, r.words[i].place.column); };
  EXPECT_EQ(at(0), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
  EXPECT_EQ(at(1), std::make_pair(std::uint64_t{2}, std::uint64_t{1}));
  EXPECT_EQ(at(2), std::make_pair(std::uint64_t{3}, std::uint64_t{1}));
  EXPECT_EQ(at(3), std::make_pair(std::uint64_t{3}, std::uint64_t{22}));
  // The space inside the quotes becomes an underscore, so a quoted value stays one word.
  EXPECT_EQ(r.words[3].text, "a_b");
  EXPECT_TRUE(r.words[3].quoted);
  EXPECT_EQ(r.words[3].use, TokenUse::value);
  EXPECT_EQ(r.words[3].slot, 0u);
  EXPECT_EQ(at(4), std::make_pair(std::uint64_t{4}, std::uint64_t{2}));
  EXPECT_EQ(r.words[5].slot, 2u);
  EXPECT_EQ(r.words[2].use, TokenUse::key);
  EXPECT_EQ(r.words[2].row, detail::row_format_sdif);
  // The way back from a key's row and a slot to a word index: slot 1 of Format_Sdif is 'Yes',
  // which is word 4.
  EXPECT_EQ(*r.slot_words[detail::row_format_sdif][1], 4u);
}

}  // namespace
}  // namespace ondrel
