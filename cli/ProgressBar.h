#pragma once

#include "engine/ProgressSink.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace vendrik {

// A progress bar drawn on one terminal line ("[#####     ]  50% in.htm"), redrawn in place
// with a carriage return whenever its percentage changes, and wiped when the run closes it.
class ProgressBar final : public ProgressSink {
public:
    static constexpr int kWidth = 30;       // cells of the bar between its brackets
    static constexpr int kLabelLength = 40; // a longer label is shortened at its start

    // Draws on `out`, which must outlive the bar, with `label` (the file's name) beside it.
    ProgressBar(std::ostream& out, std::string label);

    void Show() override;
    void Close() override;
    // A negative maximum counts as 0, which shows 0 % throughout.
    void SetMaximum(std::int64_t maximum) override;
    void SetPosition(std::int64_t position) override;

private:
    void Draw(int percent);

    std::ostream& m_out;
    std::string m_label;
    std::int64_t m_maximum = 0;
    int m_percent = -1; // the percentage on screen; -1 while nothing is drawn
};

} // namespace vendrik
