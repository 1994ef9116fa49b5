#include "EngineThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace db {

namespace {
std::atomic<int> abandonedRunning{0};
}

struct EngineThread::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool ending = false;
    bool abandoned = false;
    std::thread thread;
    std::thread::id id;
};

EngineThread::EngineThread() : state_(std::make_shared<State>()) {
    // The thread holds the state itself, so that an abandoned thread outlives its owner.
    state_->thread = std::thread([state = state_] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->ending || !state->jobs.empty(); });
                if (state->jobs.empty())
                    break;
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
            }
            job();
        }
        std::lock_guard lock(state->mutex);
        if (state->abandoned)
            --abandonedRunning;
    });
    state_->id = state_->thread.get_id();
}

EngineThread::~EngineThread() {
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->wake.notify_one();
    if (state_->thread.joinable())
        state_->thread.join();
}

void EngineThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

bool EngineThread::isCurrent() const {
    return std::this_thread::get_id() == state_->id;
}

void EngineThread::Abandon(std::unique_ptr<EngineThread> thread) {
    if (!thread)
        return;
    std::shared_ptr<State> state = std::move(thread->state_);
    {
        std::lock_guard lock(state->mutex);
        state->ending = true;
        state->abandoned = true;
        ++abandonedRunning;
    }
    state->wake.notify_one();
    state->thread.detach();
}

int EngineThread::StillAbandoned() {
    return abandonedRunning;
}

} // namespace db
