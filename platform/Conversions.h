// Numbers to and from decimal text. Apart from AnsiString because a failed conversion raises one of
// the layer's errors, and the errors hold their messages as AnsiString.
#pragma once

#include <cstdint>

#include "platform/AnsiString.h"

AnsiString IntToStr(std::int64_t value);
// Decimal text to a signed 32-bit integer. Leading zeros are allowed, a leading '-' or '+' too;
// anything else, an empty text, or a value outside 32 bits raises EConvertError
// "'%s' is not a valid integer value".
int StrToInt(const AnsiString& text);
