// Code page 437, the character set of the host's node names (DOS and its
// FidoNet software), turned into UTF-8 for the report's data files and page.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

// Appends `text`, read as code page 437, as UTF-8. The control bytes
// 0x01-0x1F and 0x7F become the glyphs a DOS screen shows for them (a
// name's 0x01 is a smiley there), so no name carries a line end, a tab or
// a FidoNet kludge mark into a data file.
void appendUtf8FromCp437(std::string& out, std::string_view text);

}  // namespace quorix
