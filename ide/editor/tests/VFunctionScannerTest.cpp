/*
 * Feeds short source texts to VFunctionScanner and checks which functions, marks or sections it
 * lists, under which names and with which ranges and flags. A scanner gets its text, caret offset,
 * file kind and a flag for keeping class qualifiers in the constructor; the tests then read
 * entries by index, often through one helper that collects the names. Relaxed parsing is a static
 * switch and not a setting of one scanner, so a test that turns it on turns it off again. The last
 * test compares the results with ctags on real C files.
 */
#include "VFunctionScanner.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The loop does not run for a count of 0 or -1, so an unsupported kind and a text without
// functions both give an empty list; a test that cares about the difference asks CountEntries
// itself.
std::vector<std::string> Names(const std::string& text, int32 kind = kCppFileKind, bool keep = true)
{
    VFunctionScanner scanner(text.c_str(), 0, kind, keep);
    std::vector<std::string> names;
    for (int32 i = 0; i < scanner.CountEntries(); ++i)
        names.push_back(scanner.EntryAt(i).name);
    return names;
}

using Strings = std::vector<std::string>;

TEST(VFunctionScanner, QualifiedDefinitionAndRanges)
{
    std::string text = "int x;\nint A::f(int x) const { return x; }\nvoid g();\n";
    // Caret offset 20 falls in the parameter list of A::f, which starts at 7, after the seven
    // bytes of the first line. The entry's end is exclusive and takes in the newline after the
    // closing brace, so it equals the offset of "void".
    VFunctionScanner scanner(text.c_str(), 20, kCppFileKind, true);
    ASSERT_EQ(scanner.CountEntries(), 1);
    const FunctionEntry& e = scanner.EntryAt(0);
    EXPECT_STREQ(e.name, "A::f");
    EXPECT_EQ(text.substr(size_t(e.nameStart), size_t(e.nameEnd - e.nameStart)), "A::f");
    EXPECT_EQ(e.start, 7);
    EXPECT_EQ(e.end, int32(text.find("void")));
    EXPECT_EQ(e.flags & FUNCTION_HOLDS_CARET, FUNCTION_HOLDS_CARET);
    EXPECT_EQ(Names(text, kCppFileKind, false), Strings{"f"});
}

TEST(VFunctionScanner, TemplatesOperatorsAndConstructors)
{
    EXPECT_EQ(Names("template <class T> void Box<T>::put(T v) { }\n"), Strings{"Box<T>::put"});
    EXPECT_EQ(Names("void Map<K, V>::clear() { }\n"), Strings{"Map<K, V>::clear"});
    // Spacing in names is normalised: the blank missing after the comma is added here, and below
    // one is put between operator and its symbol.
    EXPECT_EQ(Names("void Map<K,V>::clear() { }\n"), Strings{"Map<K, V>::clear"});
    EXPECT_EQ(Names("bool operator==(const A& a, const A& b) { return true; }\n"), Strings{"operator =="});
    EXPECT_EQ(Names("int F::operator()(int x) { return x; }\n", kCppFileKind, false), Strings{"operator ()"});
    EXPECT_EQ(Names("Foo::~Foo() { }\n"), Strings{"Foo::~Foo"});
    std::string ctor = "Point::Point(int x, int y) : fX(x), fY(y) { }\n";
    EXPECT_EQ(Names(ctor), Strings{"Point::Point"});
    // The initialiser list between parameters and body must be accepted in both modes. EXPECT,
    // unlike ASSERT, does not return on failure, so the switch is still reset.
    VFunctionScanner::SetRelaxedParsing(true);
    EXPECT_EQ(Names(ctor), Strings{"Point::Point"});
    VFunctionScanner::SetRelaxedParsing(false);
}

TEST(VFunctionScanner, WhatIsNotListed)
{
    EXPECT_EQ(Names("int proto(int x);\nint v = make(3);\n"), Strings{});
    EXPECT_EQ(Names("namespace n { void inside() { } }\nclass C { void m() { } };\n"), Strings{});
    EXPECT_EQ(Names("MACRO(x);\n"), Strings{});
    // A macro between the list and the body: relaxed mode only.
    std::string macro = "void f(void) NOEXCEPT_MACRO { }\n";
    EXPECT_EQ(Names(macro), Strings{});
    VFunctionScanner::SetRelaxedParsing(true);
    EXPECT_EQ(Names(macro), Strings{"f"});
    EXPECT_EQ(Names("int old(a) int a; { return a; }\n"), Strings{"old"});
    VFunctionScanner::SetRelaxedParsing(false);
    EXPECT_EQ(Names("/* void c() { } */ // void d() { }\nchar* s = \"void e() { }\";\n"), Strings{});
}

TEST(VFunctionScanner, PragmaMarks)
{
    // The extra parentheses keep the preprocessor from splitting the braced list into two macro
    // arguments at its comma.
    EXPECT_EQ(Names("#pragma mark Drawing code\nvoid draw() { }\n"), (Strings{"Drawing code", "draw"}));
    // A mark without a title takes the following line as its name.
    EXPECT_EQ(Names("#pragma mark\nNext line\n"), Strings{"Next line"});
    EXPECT_EQ(Names("#define X(a) a\n#pragma once\n"), Strings{});
}

TEST(VFunctionScanner, UnknownKindsAndSorting)
{
    VFunctionScanner scanner("void f() { }", 0, 7, true);
    EXPECT_EQ(scanner.CountEntries(), -1);
    VFunctionScanner none;
    EXPECT_EQ(none.CountEntries(), -1);
    VFunctionScanner sorted("void b() { }\nvoid a() { }\nvoid c() { }\n", 0, kCFileKind, true);
    sorted.Sort();
    ASSERT_EQ(sorted.CountEntries(), 3);
    EXPECT_STREQ(sorted.EntryAt(0).name, "a");
    EXPECT_STREQ(sorted.EntryAt(2).name, "c");
    // Many entries grow the array by doubling.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "void f" + std::to_string(i) + "() { }\n";
    EXPECT_EQ(Names(many).size(), 100u);
}

TEST(VFunctionScanner, UnbalancedInputEndsQuietly)
{
    // A body that never closes yields no entry, but a function finished before the open part stays
    // listed, as the next check shows.
    EXPECT_EQ(Names("void f() { if (x) { "), Strings{});
    EXPECT_EQ(Names("void g() { }\nvoid h( /* open"), Strings{"g"});
    std::string deep(100000, '(');
    EXPECT_EQ(Names(deep), Strings{});
    std::string name(300, 'n');
    auto names = Names("void " + name + "() { }\n");
    ASSERT_EQ(names.size(), 1u);
    // A 300-character name is cut to 126 characters; the function is still listed.
    EXPECT_EQ(names[0].size(), 126u);
}

TEST(VFunctionScanner, JavaMethods)
{
    std::string text = editortest::ReadFile(TEST_DATA_DIR "/Sample.java");
    ASSERT_FALSE(text.empty());
    auto names = Names(text, kJavaScanKind, true);
    EXPECT_EQ(names, (Strings{"Shape.area", "Shape.poke", "Shape.compareTo", "Shape.compute",
                         "Drawable.draw", "Drawable.visible", "Square.Square", "Square.area"}));
    // Leaving out the class name keeps the dot that joined it to the method.
    EXPECT_EQ(Names(text, kJavaScanKind, false)[0], ".area");
    // A class keyword at the very start of the search is not taken.
    EXPECT_EQ(Names("class A { void f() { } }", kJavaScanKind), Strings{});
    EXPECT_EQ(Names(" class A { void f() { } }", kJavaScanKind), Strings{"A.f"});
}

TEST(VFunctionScanner, DumpSections)
{
    std::string text = "header\nCAL_CODE \"first\" x\nbody\n\nXAL_CODE \"second\"\nmore\n\ntail";
    VFunctionScanner scanner(text.c_str(), int32(text.find("body")), kDumpFileKind, true);
    ASSERT_EQ(scanner.CountEntries(), 2);
    EXPECT_STREQ(scanner.EntryAt(0).name, "first");
    EXPECT_EQ(scanner.EntryAt(0).flags, FUNCTION_DUMP_CODE | FUNCTION_HOLDS_CARET);
    EXPECT_EQ(scanner.EntryAt(0).start, 7);
    // The blank line ends the section. The newline after "body" is byte 30, so the range 7 to 31
    // includes it but not the empty line.
    EXPECT_EQ(scanner.EntryAt(0).end, int32(text.find("\n\nX")) + 1);
    EXPECT_STREQ(scanner.EntryAt(1).name, "second");
    EXPECT_EQ(scanner.EntryAt(1).flags, 0);
}

// ---- Against universal-ctags on real C files ----
//
// ctags lists every function definition; the scanner's rules list the
// top-level ones it recognises by shape. Files are compared as they are;
// definitions whose parameter list is followed by something other than a
// body in strict mode (K&R parameter declarations, macros) are the
// documented difference and are listed only in relaxed mode.

std::set<std::string> CtagsFunctions(const std::string& path)
{
    // Prints bare names, one a line. Error output is dropped, so a failed run yields an empty set
    // and shows up as a mismatch with the scanner's names.
    std::string out = editortest::RunCommand(
        "/usr/bin/ctags -x --language-force=C --kinds-C=f --_xformat='%N' " + path + " 2>/dev/null");
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

TEST(VFunctionScannerCtags, AgreesWithCtagsOnRealCFiles)
{
    REQUIRE_PEER("/usr/bin/ctags", "universal-ctags");
    std::vector<std::string> files;
    glob_t g;
    if (glob("/usr/share/doc/zlib1g-dev/examples/*.c", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i)
            files.push_back(g.gl_pathv[i]);
    }
    globfree(&g);
    ASSERT_FALSE(files.empty()) << "zlib's examples are missing: install zlib1g-dev";
    files.push_back(TEST_DATA_DIR "/functions.c");
    int total = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::string text = editortest::ReadFile(path);
        std::set<std::string> expected = CtagsFunctions(path);
        // The switch must be on while the relaxed scanner is constructed and off for the strict
        // one; the entries of both are read later, when it is off.
        VFunctionScanner::SetRelaxedParsing(true);
        VFunctionScanner relaxed(text.c_str(), 0, kCFileKind, false);
        VFunctionScanner::SetRelaxedParsing(false);
        VFunctionScanner strict(text.c_str(), 0, kCFileKind, false);
        std::set<std::string> relaxedNames, strictNames;
        for (int32 i = 0; i < relaxed.CountEntries(); ++i)
            relaxedNames.insert(relaxed.EntryAt(i).name);
        for (int32 i = 0; i < strict.CountEntries(); ++i)
            strictNames.insert(strict.EntryAt(i).name);
        EXPECT_EQ(relaxedNames, expected);
        // Strict mode lists a subset: never anything ctags does not.
        for (const std::string& name : strictNames)
            EXPECT_TRUE(expected.count(name)) << name;
        total += int(expected.size());
    }
    // Guards against passing on nearly empty input, where both sides would agree on nothing.
    EXPECT_GT(total, 30);
}

} // namespace
