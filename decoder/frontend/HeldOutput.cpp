/*
 * Collects written characters until release(), then forwards them to the target. One mutex covers
 * the text, the flag and the forwarding, so output written during a release follows the held text,
 * neither lost nor doubled.
 */
#include "frontend/HeldOutput.h"

namespace frontend {

void HeldOutput::release() {
    std::lock_guard lock(m_mutex);
    if (!m_released) {
        m_target->sputn(m_held.data(), static_cast<std::streamsize>(m_held.size()));
        m_target->pubsync();
        m_held = {};
        m_released = true;
    }
}

std::string HeldOutput::held() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

HeldOutput::int_type HeldOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    // xsputn takes the mutex itself; locking here too would deadlock, as std::mutex is not
    // recursive.
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize HeldOutput::xsputn(const char* s, std::streamsize n) {
    std::lock_guard lock(m_mutex);
    if (m_released) {
        return m_target->sputn(s, n);
    }
    m_held.append(s, static_cast<size_t>(n));
    return n;
}

int HeldOutput::sync() {
    std::lock_guard lock(m_mutex);
    return m_released ? m_target->pubsync() : 0;
}

}  // namespace frontend
