// Numbers to and from decimal text: what StrToInt takes, and the conversion error for the rest.
#include "platform/Conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Exception.h"

namespace {

// A row passes when StrToInt takes exactly one path: a returned value leaves error empty, and a
// throw leaves value unset because the assignment never completes.
TEST(Conversions, StrToIntTakesSignedDecimalTextAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    std::optional<int> value;  // none: EConvertError
  };
  // The rows hold both ends of a 32-bit int and the first number beyond each. The minimum is
  // written -2147483647 - 1 because 2147483648 itself does not fit an int.
  const Case cases[] = {
      {"0", 0},
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12ab", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", std::nullopt},
      {"1.5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    std::optional<int> value;
    std::string error;
    try {
      value = StrToInt(AnsiString(c.text));
    } catch (const EConvertError& refused) {
      error = refused.Message.ToUtf8();
    }
    EXPECT_EQ(value, c.value);
    // The message quotes the input unchanged, blanks included: "12 " gives "'12 ' is not a valid
    // integer value".
    EXPECT_EQ(error, c.value ? "" : "'" + c.text + "' is not a valid integer value");
  }
}

TEST(Conversions, IntToStrWritesPlainDecimal) {
  EXPECT_EQ(IntToStr(0).Bytes(), "0");
  EXPECT_EQ(IntToStr(-42).Bytes(), "-42");
  EXPECT_EQ(IntToStr(9999999).Bytes(), "9999999");
  // Ten billion needs more than 32 bits, so narrowing to int would change the digits.
  EXPECT_EQ(IntToStr(INT64_C(10000000000)).Bytes(), "10000000000");
}

}  // namespace
