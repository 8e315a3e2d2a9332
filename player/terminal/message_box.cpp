/*
 * Builds the escape bytes that draw a six-row message box centred on a columns-by-rows terminal: a
 * captioned top border, the text with two spaces each side, and an "[ OK ]" button, in bright
 * white on blue. Box lines come from encode_char in the terminal's charset.
 */
#include "player/terminal/message_box.h"

namespace {

std::string box_char(char32_t u, Charset charset) {
  char out[4];
  // encode_char writes at most 4 bytes, so out is large enough.
  return std::string(out, static_cast<size_t>(encode_char(u, charset, out)));
}

}  // namespace

std::string message_box_bytes(const char* caption, const char* text, int columns, int rows,
                              Charset charset) {
  const std::string body = std::string("  ") + text + "  ";
  const int width = static_cast<int>(body.size()) + 2;
  // 1-based column; for 80 columns and a 10-character text, width is 16 and left is 33, and a box
  // wider than the terminal starts at column 1.
  const int left = (columns - width) / 2 > 0 ? (columns - width) / 2 + 1 : 1;
  const int top = (rows - 6) / 2 > 0 ? (rows - 6) / 2 + 1 : 1;
  const auto line = [&](int row, const std::string& content) {
    return "\033[" + std::to_string(top + row) + ";" + std::to_string(left) + "H" + content;
  };
  const std::string h = box_char(U'\u2500', charset), v = box_char(U'\u2502', charset);
  std::string title = std::string(" ") + caption + " ";
  std::string top_border = box_char(U'\u250C', charset) + h + title;
  // The corner, one line and the title fill title.size() + 1 inner cells; lines fill the rest up
  // to width - 2.
  for (int i = static_cast<int>(title.size()) + 1; i < width - 2; ++i) top_border += h;
  top_border += box_char(U'\u2510', charset);
  std::string bottom = box_char(U'\u2514', charset);
  for (int i = 0; i < width - 2; ++i) bottom += h;
  bottom += box_char(U'\u2518', charset);
  const std::string blank(static_cast<size_t>(width - 2), ' ');
  const std::string ok = "[ OK ]";
  const int ok_pad = (width - 2 - static_cast<int>(ok.size())) / 2;
  // The button is black on white, then the box colours return.
  std::string button =
      std::string(static_cast<size_t>(ok_pad), ' ') + "\033[30;47m" + ok + "\033[97;44m" +
      std::string(static_cast<size_t>(width - 2 - ok_pad - static_cast<int>(ok.size())), ' ');
  std::string s = "\033[0m\033[97;44m";  // no reverse video left from a frame
  s += line(0, top_border);
  s += line(1, v + blank + v);
  s += line(2, v + body + v);
  s += line(3, v + blank + v);
  s += line(4, v + button + v);
  s += line(5, bottom);
  s += "\033[0m";
  return s;
}
