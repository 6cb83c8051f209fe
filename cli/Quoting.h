#pragma once

#include <string>
#include <string_view>

namespace vendrik {

// `name` as a file name is shown in a message on a terminal, the way the GNU tools show it:
// as it is when nothing in it could mislead ("in.htm", "Отчёт.htm"); in single quotes when it
// holds a space or a character that a shell or a message would read otherwise ('a b.htm',
// 'x:y'); in double quotes when it holds a single quote and nothing special to double quotes
// ("it's.htm"); with control characters, terminal escapes and bytes that are no UTF-8 written
// as $'\n', $'\033', $'\377' pieces, so that nothing in a name reaches the terminal raw.
// The empty name is ''.
std::string QuoteFileName(std::string_view name);

} // namespace vendrik
