#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys_files.h"
#include "support/test_support.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

TEST(SysMatchMask, DosMasks) {
  struct Case {
    const char* mask;
    const char* name;
    bool want;
  };
  const Case cases[] = {
      // "*.*" takes every name, with or without a dot.
      {"*.*", "README", true},
      {"*.*", "quarn.wad", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".", true},
      {"*", "anything.at.all", true},
      // Extensions, without case.
      {"*.wad", "QUARN.WAD", true},
      {"*.WAD", "e1m1.wad", true},
      {"*.wad", ".wad", true},
      {"*.wad", "quarn.wadx", false},
      {"*.wad", "quarnwad", false},
      {"*.wad", "quarn.wad.bak", false},
      {"e1*", "E1M1.WAD", true},
      {"*m1*", "E1M1.WAD", true},
      {"*m1*", "E1M2.WAD", false},
      // "?" takes one character, or none at the end or before a dot.
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"GAME?.SAV", "game7.sav", true},
      {"GAME?.SAV", "GAME.SAV", true},
      {"GAME?.SAV", "GAME12.SAV", false},
      {"A??", "A", true},
      {"A??", "ABC", true},
      {"A??", "ABCD", false},
      {"A?C", "A.C", false},
      {"?????", "A.WAD", false},
      {"?????", "..", false},
      // A final ".*" may take nothing.
      {"quarn.*", "QUARN", true},
      {"quarn.*", "quarn.ini", true},
      {"quarn.*", "quarnb.voz", false},
      // A plain name is an exact match without case.
      {"Quarn.ini", "QUARN.INI", true},
      {"Quarn.ini", "Quarn.in", false},
      {"", "", true},
      {"", "a", false},
      // Only ASCII letters fold.
      {"\xE9*", "\xC9t\xE9", false},
      {"\xC9*", "\xC9t\xE9", true},
      // Many stars on a long name that almost matches.
      {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Sys_MatchMask(c.mask, c.name), c.want) << c.mask << " / " << c.name;
}

TEST(SysNameLess, UpperCasedByteOrder) {
  std::vector<std::string> names = {"b.wad", "_x.wad", "A.WAD", "a.wad", "C.wad", "\xE9.wad", "1.wad"};
  std::sort(names.begin(), names.end(), Sys_NameLess);
  // "_" sorts after the letters once they are upper case; equal upper-cased
  // names fall back to their own bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"1.wad", "A.WAD", "a.wad", "b.wad", "C.wad", "_x.wad", "\xE9.wad"}));
}

std::vector<std::string> NamesOf(const std::vector<sysfileentry_t>& entries) {
  std::vector<std::string> names;
  for (const sysfileentry_t& e : entries) names.push_back(e.name + (e.isfolder ? "/" : ""));
  return names;
}

class SysListFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.wad", "_x.wad", "A.WAD", "c.WAD", "notes", "readme.txt"})
      tmp_.WriteFile(std::string("Install/") + name, "x");
    fs::create_directories("Install/Maps/Sub");
    tmp_.WriteFile("Install/Maps/e1m1.wad", "x");
    fs::create_directory_symlink("Maps", "Install/Linked");
    Sys_SetBaseFolder("Install");
  }
  void TearDown() override { Sys_SetBaseFolder(""); }
  test::TTempFolder tmp_;
};

TEST_F(SysListFolder, SortedMatchesWithFolderFlags) {
  struct Case {
    const char* mask;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"install\\*.wad", {"A.WAD", "b.wad", "c.WAD", "_x.wad"}},
      {"INSTALL/*.*",
       {"./", "../", "A.WAD", "b.wad", "c.WAD", "Linked/", "Maps/", "notes", "readme.txt", "_x.wad"}},
      {"install\\?????", {"Maps/", "notes"}},
      {"install\\maps\\*", {"./", "../", "e1m1.wad", "Sub/"}},
      {"install\\linked\\*.wad", {"e1m1.wad"}},
      {"c:\\quarn\\*.txt", {"readme.txt"}},
      {"c:*.txt", {"readme.txt"}},
      {"install\\README.TXT", {"readme.txt"}},
      {"install\\maps\\", {"./", "../", "e1m1.wad", "Sub/"}},
      // Nothing there: no match, a missing folder, a file as folder.
      {"install\\*.pk3", {}},
      {"missing\\*.*", {}},
      {"install\\notes\\*.*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesOf(Sys_ListFolder(c.mask)), c.want) << c.mask;
}

TEST_F(SysListFolder, PlainMaskListsTheCurrentFolder) {
  ASSERT_TRUE(Sys_SetCurrentFolder("install\\maps"));
  EXPECT_EQ(NamesOf(Sys_ListFolder("*.WAD")), std::vector<std::string>{"e1m1.wad"});
  EXPECT_EQ(NamesOf(Sys_ListFolder(std::string("*\0.wad", 6))), std::vector<std::string>{});
}

}  // namespace

}  // namespace quarn
