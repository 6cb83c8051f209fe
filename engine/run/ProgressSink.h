#pragma once

#include <cstdint>

namespace vendrik {

// What a cleaning run reports its progress to. A run calls Show() once, then SetMaximum()
// once, then SetPosition() after every line it cleans from its input, and Close() however it
// ends.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Makes the progress visible without waiting for anything.
    virtual void Show() = 0;
    // Hides the progress again. Must not throw: it runs while a run is being cleaned up.
    virtual void Close() = 0;
    // Sets the number of steps the run will take. May throw vendrik::Error (for instance
    // when `maximum` is below the sink's minimum), which ends the run.
    virtual void SetMaximum(std::int64_t maximum) = 0;
    // Reports how many steps are done; never decreases within a run.
    virtual void SetPosition(std::int64_t position) = 0;
};

// A sink that shows nothing, for callers that have no use for progress.
class NullProgressSink final : public ProgressSink {
public:
    void Show() override {}
    void Close() override {}
    void SetMaximum(std::int64_t) override {}
    void SetPosition(std::int64_t) override {}
};

} // namespace vendrik
