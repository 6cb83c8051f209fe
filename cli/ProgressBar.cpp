#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace vendrik {

ProgressBar::ProgressBar(std::ostream& out, std::string label) : m_out(out)
{
    // The bar must fit on one line, or the carriage return would not bring the cursor back to
    // its start.
    if (label.size() > static_cast<std::size_t>(kLabelLength)) {
        label = "..." + label.substr(label.size() - (kLabelLength - 3));
    }
    m_label = std::move(label);
}

void ProgressBar::Show()
{
    Draw(0);
}

void ProgressBar::Close()
{
    if (m_percent < 0) {
        return;
    }
    // Whatever comes next (an error message, the shell's prompt) starts on a clean line.
    const std::string blank(static_cast<std::size_t>(kWidth) + 8 + m_label.size(), ' ');
    m_out << '\r' + blank + '\r' << std::flush;
    m_percent = -1;
}

void ProgressBar::SetMaximum(std::int64_t maximum)
{
    m_unknown = maximum < 0;
    m_maximum = std::max<std::int64_t>(maximum, 0);
    if (m_unknown && m_percent >= 0) {
        DrawBytes(0);
    }
}

void ProgressBar::SetPosition(std::int64_t position)
{
    // Called after every line: it costs a division unless the percentage moves.
    if (m_unknown) {
        const std::int64_t bytes = std::max<std::int64_t>(position, 0) * kStepBytes;
        if (bytes / (64 * 1024) != m_shownStep) {
            DrawBytes(bytes);
        }
        return;
    }
    if (m_maximum == 0) {
        return;
    }
    const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, m_maximum);
    const int percent = static_cast<int>(clamped * 100 / m_maximum);
    if (percent != m_percent) {
        Draw(percent);
    }
}

void ProgressBar::Draw(int percent)
{
    m_percent = percent;
    const int filled = percent * kWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kWidth - filled), ' ');
    line += "] ";
    const std::string number = std::to_string(percent);
    line.append(3 - number.size(), ' ');
    line += number + "% " + m_label;
    m_out << line << std::flush;
}

void ProgressBar::DrawBytes(std::int64_t bytes)
{
    m_shownStep = bytes / (64 * 1024);
    m_percent = 0; // something is on screen, for Close() to wipe
    char text[32];
    if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%lld KiB", static_cast<long long>(bytes / 1024));
    } else if (bytes < std::int64_t{1024} * 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, "%.2f GiB",
                      static_cast<double>(bytes) / (1024 * 1024 * 1024));
    }
    // As wide as the bar with its percentage, so that Close() wipes it all.
    std::string line = "\r[";
    const std::string shown(text);
    const std::size_t before = (static_cast<std::size_t>(kWidth) - shown.size()) / 2;
    line.append(before, ' ');
    line += shown;
    line.append(static_cast<std::size_t>(kWidth) - before - shown.size(), ' ');
    line += "]      " + m_label;
    m_out << line << std::flush;
}

} // namespace vendrik
