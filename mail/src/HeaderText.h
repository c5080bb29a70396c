#pragma once
// The readable text of a received header value, for the attributes that
// show it (sender, recipients, subject) and the file name made of the
// sender: encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") are
// decoded to UTF-8, the blanks between two of them dropped, and bytes that
// are not UTF-8 (a header written in 8 bits by a program that did not
// encode it) are read as ISO 8859-1. An encoded word that is malformed or
// names an unknown character set stays as it came; control characters that
// decoding yields become blanks. The message file keeps the header as the
// server sent it.

#include <string>

std::string header_text(const std::string& value);
