/*
 * Tests how an exception thrown by work on a WorkerThread gets back to the thread that handed the
 * work over. ThrownBy turns what a call throws into text, so a test can check that a failure comes
 * out of the next Wait or Run, and comes out once.
 */
#include "engine/base/WorkerThread.h"

#include "engine/base/Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>

namespace vendrik {
namespace {

// What `call` threw, as the test reads it: "Error: <text>", "bad_alloc", or "nothing".
template <typename Call>
std::string ThrownBy(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return std::string("Error: ") + error.what();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    }
    return "nothing";
}

TEST(WorkerThread, FailedWorkIsThrownByTheNextWaitOnceAndTheThreadWorksOn)
{
    WorkerThread worker;
    std::thread::id failedOn;
    worker.Run([&] {
        failedOn = std::this_thread::get_id();
        throw Error("refused");
    });
    EXPECT_EQ(ThrownBy([&] { worker.Wait(); }), "Error: refused");
    EXPECT_NE(failedOn, std::this_thread::get_id());
    EXPECT_EQ(ThrownBy([&] { worker.Wait(); }), "nothing");
    int done = 0;
    worker.Run([&] { done = 1; });
    worker.Wait();
    EXPECT_EQ(done, 1);
}

TEST(WorkerThread, FailedWorkIsThrownByTheNextRunWhichLeavesItsWorkUndone)
{
    WorkerThread worker;
    worker.Run([] { throw std::bad_alloc(); });
    bool ran = false;
    // The old failure has to come out of this Run, and the new lambda must be dropped, not queued:
    // ran is still false after the Wait below.
    EXPECT_EQ(ThrownBy([&] { worker.Run([&] { ran = true; }); }), "bad_alloc");
    worker.Wait();
    EXPECT_FALSE(ran);
}

TEST(WorkerThread, FailureNobodyTookEndsWithTheThread)
{
    auto worker = std::make_unique<WorkerThread>();
    worker->Run([] { throw std::bad_alloc(); });
    // The destructor has to swallow the failure, since an exception leaving a destructor normally
    // ends the process.
    EXPECT_NO_THROW(worker.reset());
}

} // namespace
} // namespace vendrik
