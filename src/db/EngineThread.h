#pragma once

#include <functional>
#include <memory>

namespace db {

// A thread of its own that runs the engine calls of one connection, one after the other in
// the order they were posted. The client library lets a connection be used only from the
// thread that made it, and a call on a link that has stalled can block for minutes: on this
// thread it holds up nothing but itself.
class EngineThread {
public:
    EngineThread();
    // Runs what is still queued, then ends the thread and waits for it.
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Queues a job and returns at once. A job must not throw.
    void post(std::function<void()> job);

    // True on the thread itself.
    bool isCurrent() const;

    // Lets a thread go that may be stuck in a call: it runs what is queued, however long its
    // current call takes, and then ends by itself. Nobody waits for it.
    static void Abandon(std::unique_ptr<EngineThread> thread);
    // Abandoned threads that have not ended yet.
    static int StillAbandoned();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace db
