/*
 * Checks DemangleSymbol by exact text: a table of symbols with their declarations, malformed
 * symbols that must come back unchanged, output cut to short buffers, and two threads calling at
 * once. The tests go through the Demangle helper, which gives each call its own buffer and returns
 * the result as a string. One check calls DemangleSymbol directly, since it passes a length of 0
 * and looks at the byte that must stay untouched.
 */
#include "Demangler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// length is the whole buffer, terminating NUL included, so at most length - 1 characters can come
// back.
std::string Demangle(const char* symbol, int32 length = 512)
{
    // Filled with 0x7f rather than zeros: if the terminator were not written, the filler would
    // show up in the result and fail the comparison.
    std::string buffer(size_t(length), '\x7f');
    DemangleSymbol(symbol, buffer.data(), length);
    return std::string(buffer.c_str());
}

struct Example {
    const char* symbol;
    const char* text;
};

// In "foo__3BarFic" the 3 counts the letters of Bar, F opens the arguments, and i and c give int
// and char. "f__Fw" expects itself back, as a symbol that is not decoded.
const Example kExamples[] = {
    {"foo__3BarFic", "Bar::foo(int,char)"},
    {"foo__Fv", "foo()"},
    {"count", "count"},
    {"__ct__3BarFv", "Bar::Bar()"},
    {"__dt__6StringFv", "String::~String()"},
    {"get__Q23Foo3BarCFv", "Foo::Bar::get() const"},
    {"__pl__3VecFRC3Vec", "Vec::operator +(const Vec&)"},
    {"__vc__6StringCFi", "String::operator [](int) const"},
    {"__opi__3BarFv", "Bar::operator int()"},
    {"x__3Foo", "Foo::x"},
    {".bar__FPCcPc", "bar(const char*,char*)"},
    {"f__FCPc", "f(char*const)"},
    {"f__FUlUi", "f(unsigned long,unsigned int)"},
    {"f__Fie", "f(int,...)"},
    {"f__FPFi_vA10_i", "f(void (*)(int),int[10])"},
    {"f__FRA10_i", "f(int (&)[10])"},
    {"f__FA2_A3_i", "f(int[2][3])"},
    {"f__FM3Fooi", "f(int Foo::*)"},
    {"k__FM3FooFi_v", "k(void (Foo::*)(int))"},
    {"f__F7List<i>", "f(List<int>)"},
    {"f__F22Map<Q23abc3Key,=10,&g>", "f(Map<abc::Key, 10, &g>)"},
    {"__ct__Q23abc7List<i>Fv", "abc::List<int>::List()"},
    {"f__Fw", "f__Fw"},
    // More of the grammar.
    {"foo___Fv", "foo_()"},
    {"_#f__Fi", "f(int)"},
    {"_%f__Fi", "f(int)"},
    {"_@f__Fi", "f(int)"},
    {"__foo", "__foo"},
    {"__aad__3BitFRC3Bit", "Bit::operator &=(const Bit&)"},
    {"__aa__3BitFRC3Bit", "Bit::operator &&(const Bit&)"},
    {"__ad__3BitFv", "Bit::operator &()"},
    {"__as__3VecFRC3Vec", "Vec::operator =(const Vec&)"},
    {"__nw__FUl", "operator new(unsigned long)"},
    {"__eq__FRC1AT1", "__eq__FRC1AT1"},
    {"f__FSc", "f(signed char)"},
    {"g__FCVPv", "g(void*const volatile)"},
    {"h__FPPc", "h(char**)"},
    {"m__3FooVFv", "Foo::m() volatile"},
    {"f__Fr", "f(long double)"},
    {"f__Fx", "f(long long)"},
    {"f__FD", "f(short double)"},
    {"f__Fb", "f(bool)"},
    {"f__Fdf", "f(double,float)"},
    {"f__Fe", "f(...)"},
};

class DemangleExamples : public ::testing::TestWithParam<Example> {};

TEST_P(DemangleExamples, GiveTheirDeclarations)
{
    EXPECT_EQ(Demangle(GetParam().symbol), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DemangleExamples, ::testing::ValuesIn(kExamples));

// Malformed symbols come back unchanged (after a skipped prefix).
const char* const kMalformed[] = {
    "f__FQ0",
    "f__FQa3Foo",
    "f__F0",
    "f__F99Foo",
    "f__F5Lis",
    "f__F7Lis<i>t",
    "f__F5L<i>>",
    "f__F6L<i,i",
    "f__F4L<i",
    "f__FA10",
    "f__FA10_",
    "f__FP",
    "f__FR",
    "f__FM3Foo",
    "f__FFi",
    "f__FFi_",
    "f__FCF",
    "f__FU",
    "__ct__Fv",
    "__ct",
    "__dt__",
    "x__Z",
    "f__",
    "f__F",
    "f__Fi_",
    "f__F99999999999999999999i",
    "f__FQ93Foo",
    "f__F3Foo<",
};

TEST(DemangleMalformed, ComeBackUnchanged)
{
    for (const char* symbol : kMalformed) {
        SCOPED_TRACE(symbol);
        // An exact-size heap copy: an over-read would reach past it (the
        // sanitizer build catches that).
        size_t n = std::strlen(symbol);
        std::unique_ptr<char[]> exact(new char[n + 1]);
        std::memcpy(exact.get(), symbol, n + 1);
        // Demangle returns a std::string, so this compares contents, not the two addresses.
        EXPECT_EQ(Demangle(exact.get()), symbol);
    }
}

TEST(DemangleBounds, OutputIsCutToTheBuffer)
{
    EXPECT_EQ(Demangle(""), "");
    // One byte has room for the NUL alone; six bytes hold the five characters of "Bar::" and the
    // NUL.
    EXPECT_EQ(Demangle("foo__3BarFic", 1), "");
    EXPECT_EQ(Demangle("foo__3BarFic", 6), "Bar::");
    // A symbol returned unchanged is cut by the same rule as a decoded one.
    EXPECT_EQ(Demangle("f__Fw", 3), "f_");
    char untouched = 'x';
    DemangleSymbol("abc", &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    // A name longer than 255 bytes is cut in the name buffer.
    std::string longName(300, 'n');
    std::string symbol = longName + "__Fv";
    // 1024 bytes are more than the text needs, so the cut from 300 to 255 comes from the name's
    // own limit, and "()" still follows it.
    std::string text = Demangle(symbol.c_str(), 1024);
    EXPECT_EQ(text, std::string(255, 'n') + "()");
}

TEST(DemangleThreads, CallsShareNoState)
{
    // Two malformed and well-formed symbols alternating on two threads.
    auto work = [](const char* symbol, const char* expected, bool* ok) {
        *ok = true;
        // Once a result is wrong, ok stays false and the && skips the remaining calls.
        for (int i = 0; i < 2000; ++i)
            *ok = *ok && Demangle(symbol) == expected;
    };
    // One flag per thread, read only after both joins, so the test itself has no data race.
    bool a = false, b = false;
    std::thread t1(work, "get__Q23Foo3BarCFv", "Foo::Bar::get() const", &a);
    std::thread t2(work, "f__FQ0", "f__FQ0", &b);
    t1.join();
    t2.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

} // namespace
