#include "engine/PassChain.h"

namespace vendrik {

PassChain::PassChain(const HeaderPatterns& patterns, CleaningReport& report, LineWriter& writer)
    : m_patterns(patterns), m_report(report), m_writer(writer)
{
}

void PassChain::Take(const TextLine& line, bool changed)
{
    Deliver(line, 0, changed, nullptr);
}

void PassChain::Finish()
{
    // A pass's input has ended once every pass below it has finished; passes started on the way
    // are reached by the same loop.
    for (std::size_t index = 0; index < m_passes.size(); ++index) {
        LineCleaner& pass = m_passes[index];
        if (!pass.Waiting()) {
            continue;
        }
        m_waiting.erase(index);
        pass.Finish();
        Deliver(pass.Result(), index + 1, pass.Changed(), &pass);
    }
}

void PassChain::Release(LineCleaner* holder)
{
    if (holder != nullptr) {
        holder->ReleaseBuffer();
    }
}

void PassChain::Deliver(TextLine line, std::size_t level, bool changed, LineCleaner* holder)
{
    // Iterative rather than recursive: a chain can be thousands of passes long.
    for (;;) {
        std::size_t index = level; // the pass that takes the line next, as an index in m_passes
        if (!changed) {
            // Nothing in the line for a pass to remove: only a pass that reads ahead needs it.
            const auto waiting = m_waiting.lower_bound(index);
            if (waiting == m_waiting.end()) {
                break;
            }
            index = *waiting;
        } else if (index == m_passes.size()) {
            m_passes.emplace_back(m_patterns, &m_report, &m_pool);
        }
        LineCleaner& pass = m_passes[index];
        const LineCleaner::Step step = pass.Waiting() ? pass.Feed(line) : pass.Start(line);
        if (step == LineCleaner::Step::NeedsLine) {
            m_waiting.insert(index);
            Release(holder); // the line was read ahead: the pass keeps what it needs of it
            return;
        }
        m_waiting.erase(index);
        if (pass.Changed()) {
            Release(holder);
            holder = &pass;
        }
        line = pass.Result();
        changed = pass.Changed();
        level = index + 1;
    }
    m_writer.WriteLine(line.bytes, line.end);
    Release(holder);
}

} // namespace vendrik
