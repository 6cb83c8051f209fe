#pragma once

#include "engine/run/CleaningOptions.h"
#include "engine/search/HeaderList.h"

#include <string>
#include <string_view>

namespace vendrik {

// The twelve built-in garbage headers, in the order they are applied: "style=", "class=",
// "<span", "</span", "<o:p", "</o:p", "x:num", "<!", "<style", "</style", "x:str=\"", "x:str".
// Used when there is no settings file yet.
const HeaderList& DefaultHeaders();

// The list that leaves a page reading as before: the block entries "<!--...-->" and
// "<style...</style>", which take whole comments and style elements out first; the office
// leftovers "<link", "<meta name=ProgId", "<meta name=Generator", "<meta name=Originator",
// "xmlns:v=", "xmlns:o=", "xmlns:w=", "xmlns:x=", "xmlns:m=", "<font" and "</font"; then the
// twelve defaults.
const HeaderList& RecommendedHeaders();

// Whether a run with `headers` and `options` whose output a browser shows only in part is to be
// told to clean the page again with the recommended list in both modes: always, but after a run
// that had them all, whose input leaves that part open itself. The list is compared as it is,
// wherever it came from (chosen, typed, read from a file).
bool AdvisesCompleteCleaning(const HeaderList& headers, const CleaningOptions& options);

// The settings-file text as the editor holds it after a load: `text` up to its first NUL byte,
// with every line end (CR LF, a lone CR or a lone LF) turned into CR LF. No other byte changes.
std::string NormalizeLineBreaks(std::string_view text);

// The header list of a settings-file text taken line by line, without any wrapping: `text` up
// to its first NUL byte, where CR LF, a lone CR and a lone LF each end a line. Each line is one
// header, exactly as it stands (spaces kept, empty lines give empty headers). The last line is
// dropped when it is empty, so a text ending in a line end gives no extra empty header, and an
// empty text gives no headers.
HeaderList HeaderListFromText(std::string_view text);

} // namespace vendrik
