// Inputs found by fuzzing the compiled-image loader and the compiler: the
// memory an image may make the machine allocate and walk is bounded by the
// image, and a set the machine cannot load is refused by the compiler.
#include <gtest/gtest.h>

#include <string>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// An image of one byte type, static arrays of it as given (each of the type
// before it), and one global of the last type.
std::string ArrayImage(std::initializer_list<uint32_t> counts) {
  TPSImage image;
  TPSImageType byte;
  byte.BaseType = tcU8;
  image.Types.push_back(byte);
  for (uint32_t count : counts) {
    TPSImageType a;
    a.BaseType = tcStaticArray;
    a.ElementType = static_cast<uint32_t>(image.Types.size() - 1);
    a.ElementCount = count;
    image.Types.push_back(a);
  }
  image.Vars.push_back({static_cast<uint32_t>(image.Types.size() - 1), ""});
  return PSWriteImage(image);
}

std::string EnumSource(int32_t values) {
  std::string source = "type TBig = (";
  for (int32_t i = 0; i < values; ++i) source += (i ? ", e" : "e") + std::to_string(i);
  return source + ");\n  TBigSet = set of TBig;\nvar Chosen: TBigSet;\nbegin end.\n";
}

}  // namespace

TEST(FuzzFindings, AnImageDescribesNoMoreMemoryThanItsSizeJustifies) {
  struct Case {
    const char* what;
    std::initializer_list<uint32_t> counts;
    bool loads;
  };
  const Case cases[] = {
      // Under 1 KB of image: tens of millions of elements are refused.
      {"a global of 40 million bytes", {40000000}, false},
      {"40 million bytes as 8000 x 5000", {8000, 5000}, false},
      {"a megabyte from a small image", {1000000}, true},
      {"past what a small image may describe", {3000000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = ArrayImage(c.counts);
    ASSERT_LT(image.size(), 1024u);
    TPSExec exec;
    EXPECT_EQ(exec.LoadData(image), c.loads);
    EXPECT_EQ(exec.ErrorCode, c.loads ? erNoError : erInvalidType);
  }
}

TEST(FuzzFindings, VariantArraysOfOneConversionHaveACeiling) {
  struct Case {
    const char* what;
    std::initializer_list<uint32_t> counts;
    bool converts;
  };
  const Case cases[] = {
      {"the ceiling itself", {1 << 18}, true},
      {"one element more", {(1 << 18) + 1}, false},
      {"nested arrays count together", {600, 600}, false},
      {"nested arrays under the ceiling", {500, 500}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(ArrayImage(c.counts)));
    exec.ResetGlobals();
    TPSTypedCell* cell = exec.GetGlobalVariable(0);
    TPSVariant v = VarEmpty();
    EXPECT_EQ(ValueToVariant(cell->Data(), cell->FType, v), c.converts);
    VarClear(v);
    // The ceiling is per conversion: the next one starts afresh.
    TPSVariant w = VarEmpty();
    EXPECT_EQ(ValueToVariant(cell->Data(), cell->FType, w), c.converts);
    VarClear(w);
  }
}

TEST(FuzzFindings, ASetOfMoreThan256EnumerationValuesIsRefusedByTheCompiler) {
  const test::TCompileRun big = test::CompileScript(EnumSource(257));
  EXPECT_FALSE(big.ok);
  EXPECT_NE(big.FirstMessage().find("Type mismatch"), std::string::npos) << big.FirstMessage();

  // 256 values are the most a set holds: it compiles and its image loads.
  TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
  ASSERT_TRUE(compiler.Compile(EnumSource(256))) << (compiler.GetMessageCount() ? compiler.GetMessage(0)->FullText() : "");
  std::string image;
  ASSERT_TRUE(compiler.GetOutput(image));
  TPSExec exec;
  EXPECT_TRUE(exec.LoadData(image)) << exec.ErrorCode;
}

}  // namespace quarn
