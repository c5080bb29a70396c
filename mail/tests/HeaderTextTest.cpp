// Received header values as the attributes show them.

#include "HeaderText.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeaderText, EncodedWordsAndEightBitBytesBecomeUtf8)
{
    const struct {
        std::string value;
        std::string text;
    } cases[] = {
        // Nothing to do.
        {"plain subject", "plain subject"},
        {"a =? b ?= c", "a =? b ?= c"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        // Base64 and quoted-printable words, either case.
        {"=?UTF-8?B?R3LDvMOfZSDinJM=?=", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
        {"=?utf-8?b?R3LDvMOfZSDinJM?=", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
        {"=?ISO-8859-1?Q?J=F6rg_M=FCller?= <j@x.test>", "J\xC3\xB6rg M\xC3\xBCller <j@x.test>"},
        {"=?iso-8859-1*de?q?K=F6ln?=", "K\xC3\xB6ln"},
        // The blanks between two words go; those beside other text stay.
        {"=?UTF-8?Q?a?=  =?UTF-8?Q?b?= and =?UTF-8?Q?c?=", "ab and c"},
        {"Re: =?UTF-8?Q?=E2=82=AC?= now", "Re: \xE2\x82\xAC now"},
        // Other character sets.
        {"=?windows-1252?Q?=80?=", "\xE2\x82\xAC"},
        {"=?KOI8-R?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        // Words that cannot be decoded stay as they came.
        {"=?x-unknown?Q?abc?=", "=?x-unknown?Q?abc?="},
        {"=?UTF-8?B?R3L!?=", "=?UTF-8?B?R3L!?="},
        {"=?UTF-8?Q?open", "=?UTF-8?Q?open"},
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?Q?a=4?=", "=?UTF-8?Q?a=4?="},
        // A header written in 8 bits without encoding: read as ISO 8859-1.
        {"Gr\xFC\xDF" "e aus K\xF6ln", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"},
        {"\xC3\xB6 and \xF6", "\xC3\xB6 and \xC3\xB6"},
        {"=?UTF-8?Q?=F6?=", "\xC3\xB6"},
        // Line breaks and NULs that a word decodes to are blanks.
        {"=?UTF-8?Q?one=0D=0Atwo=00?=", "one  two "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(header_text(c.value), c.text) << c.value;
}
