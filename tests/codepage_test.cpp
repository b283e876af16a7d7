// Upper-casing by the fixed single-byte table used to compare cluster names.
#include "codepage.h"
#include "platform.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

struct TCaseMapping {
  unsigned Lower;
  unsigned Upper;
};

TEST(UpperCase1252, Table) {
  const std::vector<TCaseMapping> cases{
      {'a', 'A'},    // first ASCII letter
      {'m', 'M'},    // a letter in the middle
      {'z', 'Z'},    // last ASCII letter
      {'A', 'A'},    // upper case stays
      {'Z', 'Z'},    // last upper-case ASCII letter stays
      {'`', '`'},    // the neighbours of a..z stay
      {'{', '{'},    // the byte after z
      {'@', '@'},    // the byte before A
      {'[', '['},    // the byte after Z
      {'0', '0'},    // digits stay
      {'.', '.'},    // so does punctuation
      {0x00, 0x00},  // and control bytes
      {0x7F, 0x7F},  // delete
      {0xE0, 0xC0},  // a grave: first of the accented run
      {0xE9, 0xC9},  // e acute
      {0xF6, 0xD6},  // o diaeresis, just before the division sign
      {0xF7, 0xF7},  // the division sign has no upper case
      {0xF8, 0xD8},  // o stroke, just after it
      {0xFE, 0xDE},  // thorn: last of the accented run
      {0xFF, 0x9F},  // y diaeresis maps outside the run
      {0x9A, 0x8A},  // s caron
      {0x9C, 0x8C},  // oe ligature
      {0x9E, 0x8E},  // z caron
      {0x8A, 0x8A},  // upper-case s caron stays, as do the other three below
      {0x8C, 0x8C},  // upper-case oe ligature
      {0x8E, 0x8E},  // upper-case z caron
      {0x9F, 0x9F},  // upper-case y diaeresis
      {0xC0, 0xC0},  // upper-case accented letters stay
      {0xD7, 0xD7},  // the multiplication sign stays
      {0xDF, 0xDF},  // sharp s has no single-byte upper case
      {0xB5, 0xB5},  // micro sign stays
      {0xAA, 0xAA},  // feminine ordinal stays
      {0x9B, 0x9B},  // the byte between s caron and oe stays
      {0x9D, 0x9D},  // and the other one, between oe and z caron
      {0x80, 0x80},  // euro sign stays
  };
  for (const TCaseMapping& c : cases)
    EXPECT_EQ(static_cast<unsigned>(UpperCase1252(static_cast<unsigned char>(c.Lower))), c.Upper)
        << "byte 0x" << std::hex << c.Lower;
}

// Over all 256 bytes: upper-casing twice changes nothing more, and nothing
// else but the 60 lower-case letters of the table is changed.
TEST(UpperCase1252, AllBytes) {
  int changed = 0;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const unsigned char upper = UpperCase1252(byte);
    EXPECT_EQ(UpperCase1252(upper), upper) << "byte 0x" << std::hex << c;
    if (upper != byte) ++changed;
  }
  EXPECT_EQ(changed, 26 + 30 + 4);
}

#ifdef _WIN32
// The system's own upper-casing, which looks cluster names up here, is the
// table's wherever the ANSI code page is Windows-1252: byte by byte, and over
// a text of all bytes at once.
TEST(OsUpperCase, IsTheTableUnderCodePage1252) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  std::string all;
  std::string expected;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    std::string one(1, static_cast<char>(byte));
    OsUpperCase(one);
    EXPECT_EQ(static_cast<unsigned char>(one[0]), UpperCase1252(byte)) << "byte 0x" << std::hex << c;
    all += static_cast<char>(byte);
    expected += static_cast<char>(UpperCase1252(byte));
  }
  OsUpperCase(all);
  EXPECT_EQ(all, expected);
}
#endif

}  // namespace
