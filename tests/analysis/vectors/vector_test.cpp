// Vectors: creation, shared storage, resizing, the windowed copy, and the
// layer's error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "analysis/vectors/vector.hpp"

namespace matmtl {
namespace {

// The tail of the message for a refused two-dimensional extent; the test below puts the layer's
// prefix and "VectorRange:: " in front.
const std::string orientation_text =
    "adjustment of orientation failed for 2d argument object Vector<>::operator=(OBJS)\n";

TEST(Vector, CreatesAFilledRowOwningItsStorage) {
  const Vector v(5, 2.5f);
  EXPECT_EQ(v.size(), 5);
  EXPECT_FALSE(v.column());
  EXPECT_EQ(v.use_count(), 1);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(v[i], 2.5f);

  // A length of 0 gives a null data pointer, just as default construction does.
  const Vector empty(0, 0.0f);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(Vector().size(), 0);
  EXPECT_EQ(Vector().data(), nullptr);
}

TEST(Vector, RefusesNegativeLengths) {
  EXPECT_THROW(Vector(-1, 0.0f), std::length_error);
  Vector v(4, 0.0f);
  // The refusal must come before the length changes, so v still has 4 elements afterwards.
  EXPECT_THROW(v.resize(-2), std::length_error);
  EXPECT_EQ(v.size(), 4);
}

TEST(Vector, CopiesShareStorageAndTheLastReleaseFreesIt) {
  Vector a(4, 0.0f);
  {
    Vector b(a);
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(b.data(), a.data());
    // Copies are not copy-on-write: a write through one vector shows in every vector on the same
    // storage.
    b[2] = 7.0f;
    EXPECT_EQ(a[2], 7.0f);
    Vector c;
    c = b;
    EXPECT_EQ(a.use_count(), 3);
    a[0] = -1.0f;
    EXPECT_EQ(c[0], -1.0f);
    c = c;  // self-assignment keeps the count
    EXPECT_EQ(a.use_count(), 3);
  }
  // b and c released their shares at the end of the block, which leaves a as the sole owner.
  EXPECT_EQ(a.use_count(), 1);

  // Assigning over a vector releases its own storage (AddressSanitizer
  // reports a leak or a double free if the count goes wrong).
  Vector d(3, 1.0f);
  d = a;
  EXPECT_EQ(a.use_count(), 2);
  EXPECT_EQ(d[2], 7.0f);
  Vector e(2, 0.0f);
  // An empty vector has no storage to count, so its use count is 0 and not 1.
  e = Vector();
  EXPECT_EQ(e.use_count(), 0);
  EXPECT_EQ(e.data(), nullptr);
}

TEST(Vector, ResizeKeepsLeadingValuesAndZeroesNewOnes) {
  Vector v(8192, 0.0f);
  // Each value equals its index, which float holds exactly at this size, so a moved or lost
  // element shows up in an exact comparison.
  for (std::int32_t i = 0; i < 8192; ++i) v[i] = float(i);
  v.resize(4096);
  ASSERT_EQ(v.size(), 4096);
  for (std::int32_t i = 0; i < 4096; ++i) ASSERT_EQ(v[i], float(i)) << i;

  v.resize(5000);  // back within the old allocation: the dropped values stay dropped
  ASSERT_EQ(v.size(), 5000);
  for (std::int32_t i = 4096; i < 5000; ++i) ASSERT_EQ(v[i], 0.0f) << i;
  v.resize(20000);  // beyond it
  ASSERT_EQ(v.size(), 20000);
  EXPECT_EQ(v[4095], 4095.0f);
  for (std::int32_t i = 5000; i < 20000; ++i) ASSERT_EQ(v[i], 0.0f) << i;

  // Length 0 drops the data pointer, and growing again from there must start from zeroes, not from
  // old values.
  v.resize(0);
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.data(), nullptr);
  v.resize(3);
  EXPECT_EQ(v[0], 0.0f);

  Vector fresh;
  fresh.resize(2);
  EXPECT_EQ(fresh.size(), 2);
  EXPECT_EQ(fresh.use_count(), 1);
  EXPECT_EQ(fresh[1], 0.0f);
}

TEST(Vector, ResizingASharedVectorLeavesTheOthersIntact) {
  Vector a(4, 3.0f);
  Vector b(a);
  // b takes its own storage with the four values copied and the rest zeroed, and a becomes the
  // sole owner of the old one. From then on a write to a no longer reaches b.
  b.resize(100000);  // would move the array under a's data pointer
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(b.use_count(), 1);
  EXPECT_EQ(a.size(), 4);
  EXPECT_EQ(a[3], 3.0f);
  EXPECT_EQ(b[3], 3.0f);
  EXPECT_EQ(b[4], 0.0f);
  a[0] = 9.0f;
  EXPECT_EQ(b[0], 3.0f);
}

// length is that of the target vector, and rows x columns is the extent of the product copied into
// it. The two need not agree.
struct ProductCase {
  std::string name;
  std::int32_t length, rows, columns;
  bool throws;
};

class WindowedCopy : public ::testing::TestWithParam<ProductCase> {};

TEST_P(WindowedCopy, CopiesProductsAndZeroPads) {
  const ProductCase& p = GetParam();
  // Product i is (i + 1) / 2, exact in float and never 0, so a zero in the result can only be
  // padding. 64 elements cover the longest extent in the table, 20.
  float a[64], b[64];
  for (int i = 0; i < 64; ++i) {
    a[i] = float(i + 1);
    b[i] = 0.5f;
  }
  // Neither a product nor the padding can be -9, so an element left unwritten shows up, and after
  // a refusal every element must still hold it.
  Vector v(p.length, -9.0f);
  if (p.throws) {
    try {
      v.assign_product(a, b, p.rows, p.columns);
      FAIL() << "no error";
    } catch (const error& e) {
      EXPECT_EQ(std::string(e.what()), "matmtl error: VectorRange:: " + orientation_text);
    }
    for (std::int32_t i = 0; i < p.length; ++i) EXPECT_EQ(v[i], -9.0f);
    return;
  }
  v.assign_product(a, b, p.rows, p.columns);
  EXPECT_EQ(v.size(), p.length);
  // d may be greater than the vector's length; the loop then checks just the products that fit,
  // such as the first 8 of 20.
  const std::int32_t d = p.rows * p.columns;
  for (std::int32_t i = 0; i < p.length; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_EQ(v[i], i < d ? float(i + 1) * 0.5f : 0.0f);
  }
}

// The vector's length never changes: three products into eight elements give 0.5, 1, 1.5 and five
// zeroes. A two-dimensional extent is refused for lengths 8, 4 and 2 but accepted for 1 and 0,
// where the orientation of the target does not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowedCopy,
    ::testing::Values(ProductCase{"three_into_eight", 8, 1, 3, false},
                      ProductCase{"column_three_into_eight", 8, 3, 1, false},
                      ProductCase{"exact_fit", 8, 1, 8, false},
                      ProductCase{"longer_than_vector", 8, 1, 20, false},
                      ProductCase{"empty_expression", 5, 1, 0, false},
                      ProductCase{"into_empty_vector", 0, 1, 4, false},
                      ProductCase{"two_d_shorter", 8, 2, 3, true},
                      ProductCase{"two_d_longer", 4, 2, 3, true},
                      ProductCase{"two_d_into_two", 2, 4, 4, true},
                      ProductCase{"two_d_into_one", 1, 2, 2, false},
                      ProductCase{"two_d_into_empty", 0, 3, 3, false}),
    [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

TEST(Error, TextsCarryThePrefixAndAnEmptyDetail) {
  // Handlers for std::exception rely on this base, as the one below does.
  static_assert(std::is_base_of_v<std::exception, error>);
  try {
    throw_error("realfft_vec:: Error in realfft");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "matmtl error: realfft_vec:: Error in realfft");
    // The pointer form of the cast gives null for another type, and the assertion stops the test
    // before detail() is called through it.
    const auto* m = dynamic_cast<const error*>(&e);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->detail(), "");
  }
  EXPECT_STREQ(error("").what(), "matmtl error: ");
}

}  // namespace
}  // namespace matmtl
