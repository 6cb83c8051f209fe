/*
 * Sends lines straight to the writer and holds none back, so the sink stays idle between calls.
 */
#include "engine/cleaning/LineSink.h"

namespace vendrik {

void OnePass::Take(const TextLine& line, bool changed, bool /*showsNoHeader*/,
                   LineCleaner* firstPass)
{
    m_writer.WriteLine(line.bytes, line.end);
    // An unchanged line holds no header, so counting it would add nothing.
    if (changed && m_countLeft && firstPass != nullptr) {
        firstPass->CountLeft();
    }
}

void OnePass::TakeSettled(std::string_view bytes, std::size_t /*deepest*/,
                          std::int64_t /*outputLines*/, bool /*countedAfterCr*/,
                          bool /*endsInCr*/)
{
    // Settled bytes already include their line ends.
    m_writer.WriteLines(bytes);
}

} // namespace vendrik
