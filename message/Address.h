// A channel id on one endpoint, used as a message's origin and target. 0 means none.
#pragma once
#include <cstdint>

class Address {
  public:
    constexpr Address() = default;
    constexpr Address(int32_t value) : m_value(value) {}

    constexpr int32_t value() const { return m_value; }
    friend constexpr bool operator==(Address a, Address b) { return a.m_value == b.m_value; }

  private:
    int32_t m_value = 0;
};
