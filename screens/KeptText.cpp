#include "screens/KeptText.h"

#include <utility>

void KeptText::keep(std::string came, std::string shown) {
    m_came = std::move(came);
    m_shown = std::move(shown);
    m_kept = true;
}

bool KeptText::typedOnly(const std::string& now, bool lines) const {
    // Keys only add typeable bytes and only take bytes away, so what is left of the record's
    // others is a run of them in the record's order.
    size_t from = 0;
    for (const char c : now) {
        if (typeable(static_cast<unsigned char>(c), lines)) continue;
        from = m_kept ? m_came.find(c, from) : std::string::npos;
        if (from == std::string::npos) return false;
        ++from;
    }
    return true;
}
