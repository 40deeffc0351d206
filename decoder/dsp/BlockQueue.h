#pragma once
// A closable hand-over queue between the threads of the demodulator pipeline.

#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>

namespace dsp {

template <typename T>
class BlockQueue {
public:
    void push(T value) {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(value));
        }
        m_ready.notify_one();
    }

    // Several at once, with one wake-up of the consumer.
    template <typename Range>
    void pushAll(Range&& values) {
        if (std::empty(values)) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            for (auto& value : values) {
                m_items.push_back(std::move(value));
            }
        }
        m_ready.notify_one();
    }

    // The next item if one is there, without waiting; empty otherwise and
    // once the queue is cancelled.
    std::optional<T> tryPop() {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_items.empty()) {
            return std::nullopt;
        }
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

    // Waits for the next item; empty once the queue is cancelled.
    std::optional<T> pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_cancelled || !m_items.empty(); });
        if (m_cancelled) {
            return std::nullopt;
        }
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

    // Wakes every waiter; later pops return nothing.
    void cancel() {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    bool m_cancelled = false;
};

}  // namespace dsp
