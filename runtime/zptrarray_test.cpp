/*
 * Checks that the pointer arrays grow, shrink and keep their order, and that a refused call
 * changes nothing. The elements are addresses inside one static array, so a slot is identified by
 * comparing pointers and nothing has to be freed. ArrayErrorOf checks code and message of an
 * expected error and returns its operation, which leaves one line per refused call.
 */
#include "wexlcalc/zptrarray.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/zerr_test_util.h"
#include "wexlcalc/zerr.h"

namespace {

int g_cells[8];
void* P(int i) { return &g_cells[i]; }

// Runs f, which must throw the array error, and returns its operation.
template <class F>
std::string ArrayErrorOf(F&& f) {
  const ZErrCaught caught = CatchZErr(f);
  if (!caught.bThrown) {
    ADD_FAILURE() << "no error";
    return "";
  }
  EXPECT_EQ(caught.nCode, ZErr::kRecordError);
  // SetSize has a message of its own; the other operations share the index message.
  EXPECT_EQ(caught.strMessage,
            caught.strOperation == "ZPtrArray::SetSize" ? "Invalid size" : "Index out of range");
  return caught.strOperation;
}

TEST(ZPtrArrayTest, GrowsShrinksAndKeepsOrder) {
  ZPtrArray a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetUpperBound(), -1);
  EXPECT_EQ(a.GetData(), nullptr);
  // Add returns the index of the new element.
  EXPECT_EQ(a.Add(P(0)), 0);
  EXPECT_EQ(a.Add(P(1)), 1);
  a.SetAtGrow(4, P(4));  // slots 2 and 3 appear as null
  ASSERT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.GetAt(2), nullptr);
  EXPECT_EQ(a[3], nullptr);
  EXPECT_EQ(a.GetData()[4], P(4));

  a[2] = P(2);  // element reference
  a.SetAt(3, P(3));
  // Removes two elements from index 1: cells 0 1 2 3 4 become 0 3 4.
  a.RemoveAt(1, 2);
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[0], P(0));
  EXPECT_EQ(a[1], P(3));
  EXPECT_EQ(a[2], P(4));

  a.SetSize(6, 2);  // grows with null slots, sets the step
  EXPECT_EQ(a[5], nullptr);
  a.SetSize(1);  // -1 keeps the step; shrinking drops the tail
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0], P(0));
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(ZPtrArrayTest, ManyAddsKeepEveryValue) {
  ZPtrArray a;
  // Repeats the eight cells, so that 5000 adds force growth without needing 5000 targets.
  for (int i = 0; i < 5000; ++i) a.Add(P(i % 8));
  ASSERT_EQ(a.GetSize(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(a[i], P(i % 8));
}

TEST(ZPtrArrayTest, OutOfRangeThrowsAndChangesNothing) {
  ZPtrArray a;
  a.Add(P(0));
  a.Add(P(1));
  // The const reference selects the const operator[], which has to check its index too.
  const ZPtrArray& c = a;
  EXPECT_EQ(ArrayErrorOf([&] { a.GetAt(2); }), "ZPtrArray::GetAt");
  EXPECT_EQ(ArrayErrorOf([&] { a.GetAt(-1); }), "ZPtrArray::GetAt");
  EXPECT_EQ(ArrayErrorOf([&] { a.SetAt(2, P(2)); }), "ZPtrArray::SetAt");
  // The throw comes before a reference is returned, so nothing is written.
  EXPECT_EQ(ArrayErrorOf([&] { a[7] = P(2); }), "ZPtrArray::operator[]");
  EXPECT_EQ(ArrayErrorOf([&] { c[-3]; }), "ZPtrArray::operator[]");
  EXPECT_EQ(ArrayErrorOf([&] { a.SetAtGrow(-1, P(2)); }), "ZPtrArray::SetAtGrow");
  // Index 1 exists, but two elements from there would end at 3, past the size of 2.
  EXPECT_EQ(ArrayErrorOf([&] { a.RemoveAt(1, 2); }), "ZPtrArray::RemoveAt");
  EXPECT_EQ(ArrayErrorOf([&] { a.RemoveAt(-1); }), "ZPtrArray::RemoveAt");
  EXPECT_EQ(ArrayErrorOf([&] { a.RemoveAt(0, -1); }), "ZPtrArray::RemoveAt");
  EXPECT_EQ(ArrayErrorOf([&] { a.SetSize(-1); }), "ZPtrArray::SetSize");
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0], P(0));
  EXPECT_EQ(a[1], P(1));
}

TEST(ZArrayTest, TextPointerArrayFreesNothing) {
  char text[] = "kept";
  {
    ZArray<char*, char*> a;
    a.Add(text);
    // The size was 1, so slot 1 is filled with null on the way to slot 2.
    a.SetAtGrow(2, text);
    EXPECT_EQ(a[1], nullptr);
  }
  // The text is a local array, which the destroyed array only pointed to.
  EXPECT_STREQ(text, "kept");
}

}  // namespace
