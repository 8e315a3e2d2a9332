// What a message may quote: the user's and the environment's text, with
// nothing left in it that could drive the terminal.
#include "common/quote.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/command_line.h"
#include "support/temp_dir.h"

namespace {

// Sets LC_CTYPE for as long as the test runs and puts "C" back when it ends; ok() tells whether
// the named locale was found.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : ok_(std::setlocale(LC_CTYPE, name) != nullptr) {}
  ~LocaleScope() { std::setlocale(LC_CTYPE, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// One input, the exact quoted text expected for it, and what names the case in a failure message.
struct Case {
  const char* what;
  std::string in, out;
};

TEST(QuoteForTerminal, EscapesWhatCouldDriveTheTerminalInUtf8) {
  LocaleScope utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const Case cases[] = {
      {"plain name", "song.wav", "song.wav"},
      {"letters of other scripts", "Zoë — 日本.wav", "Zoë — 日本.wav"},
      {"title and colour injection", "/x\x1b]2;PWNED\a\x1b[31mRED", "/x\\e]2;PWNED\\a\\e[31mRED"},
      {"C0, DEL and backslash", std::string("a\0b\tc\x7f\\", 7), "a\\x00b\\tc\\x7F\\\\"},
      {"C1 (CSI as U+009B)", "a\xc2\x9b" "31m", "a\\u009B31m"},
      {"right-to-left override", "evil\xe2\x80\xaegnp.wav", "evil\\u202Egnp.wav"},
      {"isolates and zero-width joiner", "\xe2\x81\xa6x\xe2\x80\x8d", "\\u2066x\\u200D"},
      {"byte order mark", "\xef\xbb\xbfname", "\\uFEFFname"},
      {"lone combining mark first", "\xcc\x81x", "\\u0301x"},
      {"combining mark on a letter", "e\xcc\x81", "e\xcc\x81"},
      {"not UTF-8", "a\xe9\xff", "a\\xE9\\xFF"},
      {"cut-short sequence", "a\xe2\x80", "a\\xE2\\x80"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_for_terminal(c.in), c.out) << c.what;
}

TEST(QuoteForTerminal, FollowsAnEightBitLocale) {
  TempDir locales;
  // localedef builds the Latin-1 locale in a temporary directory; where it cannot, the test is
  // skipped rather than failed.
  const std::string make = "localedef -i en_US -f ISO-8859-1 '" +
                           (locales.path() / "en_US.ISO-8859-1").string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale";
  ::setenv("LOCPATH", locales.path().c_str(), 1);
  LocaleScope latin1("en_US.ISO-8859-1");
  ::unsetenv("LOCPATH");
  ASSERT_TRUE(latin1.ok());
  // Under Latin-1, 0xEB is a letter and stays, while 0x9B, a one-byte CSI, is escaped.
  const Case cases[] = {
      {"Latin-1 letters stay", "Zo\xeb.wav", "Zo\xeb.wav"},
      {"8-bit CSI is escaped", "a\x9b" "31m", "a\\x9B31m"},
      {"ESC", "\x1b[2J", "\\e[2J"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_for_terminal(c.in), c.out) << c.what;
}

// A locale of plain ASCII says nothing of the terminal, which may be 8-bit:
// every byte past ASCII is escaped there, letters included.
TEST(QuoteForTerminal, EscapesEveryByteBeyondAsciiInTheCLocale) {
  LocaleScope c("C");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(quote_for_terminal("Zo\xc3\xab \xc4\x9b" "31m"), "Zo\\xC3\\xAB \\xC4\\x9B31m");
  EXPECT_EQ(quote_for_terminal("plain.wav"), "plain.wav");
}

TEST(QuoteForTerminal, AnUnknownOptionIsQuoted) {
  LocaleScope utf8("C.UTF-8");
  for (const std::string& arg : {std::string("--\x1b]2;x\a"), std::string("-\x1b"),
                                 std::string("--h\x1b]2;x\a=1")}) {
    std::string a0 = "prog", a1 = arg;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    ::opterr = 0;
    ::optind = 0;
    const option none[] = {{nullptr, 0, nullptr, 0}};
    ASSERT_EQ(::getopt_long(2, argv, "+h", none, nullptr), '?');
    char* text = nullptr;
    size_t size = 0;
    // open_memstream gathers what say_unknown_option writes; fclose sets text and size before they
    // are read.
    std::FILE* err = ::open_memstream(&text, &size);
    say_unknown_option("prog", argv, err);
    std::fclose(err);
    const std::string said(text, size);
    std::free(text);
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_NE(said.find("\\e"), std::string::npos) << said;
  }
}

}  // namespace
