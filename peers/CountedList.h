// The test service's players, rows and offers: a list walked only through its look-ups,
// which count each item they look at, so that a request's turn is charged for every one it
// looks through however it looks, and no loop can walk the list uncounted.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

template <class T> class CountedList {
  public:
    // The first item that match takes, each one looked at on the way counted; null for none.
    // The pointer stays valid until the list next grows or shrinks.
    template <class Match> T* find(Match match) { return first(m_items, m_looked, match); }
    template <class Match> const T* find(Match match) const {
        return first(m_items, m_looked, match);
    }
    // Every item, all counted.
    template <class Visit> void each(Visit visit) const {
        m_looked += m_items.size();
        for (const T& item : m_items) visit(item);
    }
    template <class Visit> void each(Visit visit) {
        m_looked += m_items.size();
        for (T& item : m_items) visit(item);
    }
    void push_back(T item) { m_items.push_back(std::move(item)); }
    // Removes every item that match takes, all of them counted.
    template <class Match> void eraseIf(Match match) {
        m_looked += m_items.size();
        std::erase_if(m_items, match);
    }
    // Removes an item that find gave, counting those the removal moves.
    void erase(const T* item) {
        const auto at = m_items.begin() + (item - m_items.data());
        m_looked += size_t(m_items.end() - at);
        m_items.erase(at);
    }
    size_t size() const { return m_items.size(); }
    // Items looked at so far.
    size_t looked() const { return m_looked; }

  private:
    template <class Items, class Match>
    static auto first(Items& items, size_t& looked, Match match) -> decltype(items.data()) {
        for (auto& item : items) {
            ++looked;
            if (match(item)) return &item;
        }
        return nullptr;
    }

    std::vector<T> m_items;
    mutable size_t m_looked = 0;
};
