#pragma once
// Console text held back until released, then passed straight through: lets
// a worker thread print while another thread still owns the console, with
// the text coming out in the order a one-thread run would give.

#include <mutex>
#include <streambuf>
#include <string>

namespace frontend {

class HeldOutput : public std::streambuf {
public:
    explicit HeldOutput(std::streambuf* target) : m_target(target) {}

    // Writes the held text to the target; later text goes there directly.
    void release();
    // The text held so far.
    std::string held() const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    mutable std::mutex m_mutex;
    std::streambuf* m_target;
    std::string m_held;
    bool m_released = false;
};

}  // namespace frontend
