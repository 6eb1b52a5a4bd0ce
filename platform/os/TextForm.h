#pragma once
// Texts as authors' editors save them, brought to the one form the engine and its tools read:
// UTF-8 without a byte-order mark. Every reader of a text (the scripts, the tools' dialogs,
// translations, settings and descriptions, effect sources) takes its bytes through here, so that
// each takes the same forms and refuses the same ones in the same words.
//
// Taken: UTF-8, with or without its byte-order mark (the default of many Windows editors);
// UTF-16 with its mark, in either byte order (what Windows calls "Unicode"), converted to UTF-8;
// a mark written twice. Every line end comes out as LF (see LineEndAt).
// Refused, naming the line, the column and the byte: a byte that is not UTF-8 (a text in Latin-1
// or Windows-1252, "ANSI"), a zero byte (a text in UTF-16 without its mark), a UTF-16 text whose
// characters do not pair up, and UTF-32.

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// The text of bytes as UTF-8, in text: a view into bytes (past a byte-order mark) when they are
// UTF-8 with LF line ends already, else into storage, which holds the converted text. False with why when the
// text is refused; text is then empty. Why follows the text's name in every reader's line:
// "talk.txt line 6, column 12: the byte 0xE9 is not UTF-8; save the text as UTF-8", "talk.txt is
// UTF-32; save the text as UTF-8".
bool DecodeText(std::string_view bytes, std::string_view& text, std::string& storage, std::string& why);

// The length of the line end at text[at], 0 for none: CR LF (Windows), LF, a lone CR (old Mac
// editors) and LF CR (older systems still) are one line end each. Where forms mix, LF CR stays two
// when its CR opens CR CR, so that a blank line of a text ended by CR alone is kept. at < size.
size_t LineEndAt(std::string_view text, size_t at);

// A whole text file through DecodeText, of at most maxBytes bytes as stored. False with why (as
// above, or why the file cannot be read) otherwise.
bool ReadTextFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why);

}  // namespace os
