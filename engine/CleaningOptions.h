#pragma once

namespace vendrik {

// How a cleaning run reads, writes and repeats. Both off gives the classic run: lines end at CR
// or CR LF, a byte 26 ends the input, every output line ends in CR LF, and the header list is
// applied once.
struct CleaningOptions {
    // CR LF, a lone CR and a lone LF each end a line, a byte 26 is an ordinary byte, and each
    // output line keeps the line end of the last input line read for it (none for a last line
    // without one). The output is then the input with the removed spans taken out.
    bool keepLineEnds = false;
    // The output is what cleaning the output again and again gives, until a pass removes
    // nothing. The input is still read once, as a stream.
    bool repeat = false;
};

} // namespace vendrik
