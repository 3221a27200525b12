// Texts wrapped to the room the picture has for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/text_layout.hpp"

namespace ondrel::plot {
namespace {

// The blank goes in only once s has content, so an empty first line adds none.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " ") + l;
  return s;
}

TEST(WrapText, LinesFitAndKeepEveryWordInOrder) {
  const std::string text =
      "t1 = 0.05 s, t2 = 0.4 s, wsize = 0.3 s (13230 samples), FFT 16384 samples, window "
      "Blackman-Harris 4 (-92 dB)";
  for (double width : {60.0, 150.0, 333.0, 1000.0}) {
    SCOPED_TRACE(width);
    const std::vector<std::string> lines = wrap_text(text, 10.0, width);
    for (const std::string& l : lines) EXPECT_LE(text_width(l, 10.0), width) << l;
    if (width >= 150.0) {
      EXPECT_EQ(joined(lines), text);
    } else {  // "Blackman-Harris" is wider than a line and is cut
      // Joining puts a blank where the long word was cut, so blanks are dropped from both sides
      // before comparing. Every other character must still be there, in order.
      std::string squeezed, want;
      for (char c : joined(lines)) if (c != ' ') squeezed += c;
      for (char c : text) if (c != ' ') want += c;
      EXPECT_EQ(squeezed, want);
    }
  }
  EXPECT_EQ(wrap_text(text, 10.0, 1000.0).size(), 1u);
}

TEST(WrapText, LongWordIsCutBetweenCharactersNeverInsideOne) {
  // 20 two-byte characters (e-acute), 6 glyphs per line at font 10, width 36.
  std::string word;
  for (int i = 0; i < 20; ++i) word += "\xC3\xA9";
  const std::vector<std::string> lines = wrap_text("a " + word + " b", 10.0, 36.0);
  // The long word starts on a line of its own and is cut into 6 + 6 + 6 + 2 characters. The last
  // two leave room for " b", four glyphs in all, which makes five lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(lines[k].size(), 12u) << k;  // six characters
  EXPECT_EQ(lines[4], "\xC3\xA9\xC3\xA9 b");
  std::string all;
  for (const std::string& l : lines) all += l;
  // Only the blank after "a" is lost, replaced by the line break. The one before "b" stays inside
  // the last line.
  EXPECT_EQ(all, "a" + word + " b");
}

TEST(WrapText, EmptyAndBlankTexts) {
  // An empty text still gives one empty line, not an empty list.
  EXPECT_EQ(wrap_text("", 12.0, 100.0), std::vector<std::string>{""});
  EXPECT_EQ(wrap_text("a  b", 12.0, 100.0), std::vector<std::string>{"a b"});
}

}  // namespace
}  // namespace ondrel::plot
