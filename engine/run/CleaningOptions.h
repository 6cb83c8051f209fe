#pragma once

namespace vendrik {

// The passes a repeating run makes at most, unless told otherwise: far more than office pages
// need, few enough that a line crafted to need a pass for each of its bytes costs a bounded
// number of passes, not as many as it is long.
inline constexpr int kRepeatPassLimit = 100;

// CleaningOptions::cleaningThreads for a run that takes what the machine has to spare.
inline constexpr int kCleaningThreadsOfTheMachine = -1;

// How a cleaning run reads, writes and repeats. Both off gives the classic run: lines end at CR
// or CR LF, a byte 26 ends the input, every output line ends in CR LF, and the header list is
// applied once. Build it with designated initialisers ({.keepLineEnds = true}), never by
// position: its fields are all of a kind, and a reordering would swap them unseen.
struct CleaningOptions {
    // CR LF, a lone CR and a lone LF each end a line, a byte 26 is an ordinary byte, and each
    // output line keeps the line end of the last input line read for it (none for a last line
    // without one). The output is then the input with the removed spans taken out.
    bool keepLineEnds = false;
    // The output is what cleaning the output again and again gives, until a pass removes
    // nothing or `passLimit` passes are made. The input is still read once, as a stream.
    bool repeat = false;
    // The report counts what is left of each header in the output. Counting costs a search of
    // every changed line; a caller that shows no report can leave it (the counts are then 0).
    bool countLeft = true;
    // When repeating, the most passes over the text, the first one included (at least 2 are
    // made). Each pass costs at most what the first one did, on the lines the one before it
    // changed; a line with n occurrences of a header needs n + 1. Where the limit cuts the
    // passes short, the report says what is left (CleaningReport::passLimit).
    int passLimit = kRepeatPassLimit;
    // The threads that clean the input ahead of the run, a chunk each (see Precleaner), besides
    // the one that cleans and those that read and write: kCleaningThreadsOfTheMachine for as
    // many as the environment variable VENDRIK_CLEANING_THREADS says or, without it, as the
    // machine has cores to spare; 0 or 1 for none. The output is the same with any number.
    int cleaningThreads = kCleaningThreadsOfTheMachine;
    // The text a browser shows of the output is compared with that of the input as the run
    // goes (see TextCheck), and the report says where they differ. It costs a reading of both
    // as a browser reads them, on threads of its own.
    bool checkText = true;
    // With the comparison (whatever checkText says), a run whose output a browser would show
    // other text of than of the input fails, and the old output stays as it was.
    bool sameText = false;
};

} // namespace vendrik
