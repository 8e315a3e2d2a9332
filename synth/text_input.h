// The text of synth's command line: from the bytes the shell gives, in the
// locale's character set, to characters, and characters back to bytes for
// the messages.
#pragma once

#include <string>
#include <string_view>

// UTF-8 where the locale says so, or where it names no character set beyond
// ASCII (the C locale); otherwise the locale's own multibyte set. False, with
// the reason, for bytes that are not characters of that set. A letter followed
// by a combining accent is taken as the composed letter where Latin-1 has it.
bool decode_text(std::string_view bytes, std::u32string& text, std::string& error);

// The character as the terminal shows it (UTF-8, or the locale's set), or
// U+XXXX where it has none there or it is a control character.
std::string printable(char32_t ch);
