#pragma once

#include "engine/search/HeaderList.h"

#include <string>
#include <string_view>

namespace vendrik::fuzz {

struct FuzzInput {
    HeaderList headers;
    std::string file;
};

// Splits a fuzz input: the bytes before its first NUL are the header list, one header per
// LF-ended line (a last piece without LF is a header too), and the bytes after it are the
// file. An input without NUL is a file to be cleaned with the twelve default headers.
FuzzInput SplitFuzzInput(std::string_view data);

// Cleans the input in memory in each mode (classic, keeping line ends, each once and repeating),
// reading it in pieces of 1, 16, 61, 128 and 65,536 bytes (and with short reads), those of 16
// and 61 cleaned ahead on threads, and checks that every way gives the same output, report and
// progress positions; that the positions never fall,
// never pass the maximum, reach it when the whole input was read, and (classic, once) come once
// per written line; that the output and the report are those of the plain reference cleaner,
// and, repeating, those of reference passes applied to their own output until one changes
// nothing; that keeping line ends only takes bytes out; and that an empty header list gives the
// input itself (keeping line ends) or with CR LF line ends, cut at its first byte 26.
// Returns "" when every check holds, else a description of the first that failed.
std::string CheckCleaning(std::string_view data);

// Takes `data` as the text of a header file and checks the text rules against a plain
// splitter of its own: that line breaks come out as CR LF only, once normalised stay so, cut at
// the first NUL; that the header list of the text and of its normalised form agree, hold no
// line-end byte and give the normalised text back when joined. Returns "" or what failed.
std::string CheckHeaderText(std::string_view data);

// Splits `data` as CheckCleaning() does and runs it through real files: the input is saved with
// ReplaceWholeFile into a folder of the temporary directory, cleaned with RunCleaning into an
// output there (once into a new file, once over an old one), read back with ReadWholeFile, and
// compared with the in-memory run; the folder must then hold exactly those two files. The header
// list also goes through a saved and re-read settings file. Returns "" or what failed.
std::string CheckRunThroughFiles(std::string_view data);

} // namespace vendrik::fuzz
