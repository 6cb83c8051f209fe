#pragma once

#include "engine/run/ProgressSink.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace vendrik {

// A progress bar drawn on one terminal line ("[#####     ]  50% in.htm"), redrawn in place
// with a carriage return whenever its percentage changes, and wiped when the run closes it.
// For an input of unknown size (a pipe) it shows the bytes done instead ("[ 1.5 MiB ]   -"),
// counting the run's steps as blocks of kStepBytes.
class ProgressBar final : public ProgressSink {
public:
    static constexpr int kWidth = 30;       // cells of the bar between its brackets
    static constexpr int kLabelLength = 40; // a longer label is shortened at its start
    static constexpr std::int64_t kStepBytes = 128; // bytes in a step of the run

    // Draws on `out`, which must outlive the bar, with `label` (the file's name) beside it.
    ProgressBar(std::ostream& out, std::string label);

    void Show() override;
    void Close() override;
    // 0 shows 0 % throughout; a negative maximum is not known: the bytes done are shown.
    void SetMaximum(std::int64_t maximum) override;
    void SetPosition(std::int64_t position) override;

private:
    void Draw(int percent);
    void DrawBytes(std::int64_t bytes);

    std::ostream& m_out;
    std::string m_label;
    std::int64_t m_maximum = 0;
    bool m_unknown = false; // the maximum is not known: bytes are shown
    std::int64_t m_shownStep = -1; // with m_unknown, the 64 KiB step of the bytes on screen
    int m_percent = -1; // the percentage on screen; -1 while nothing is drawn
};

} // namespace vendrik
