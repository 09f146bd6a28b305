// The test service's players, rows and offers: lists and indexes walked only through their
// look-ups, which count each item they look at, so that a request's turn is charged for every
// one it looks through however it looks, and no loop can walk them uncounted.
#pragma once
#include <cstddef>
#include <map>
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
    // Every item once, all counted: visit may change it, and removes it by answering true.
    template <class Visit> void sweep(Visit visit) {
        m_looked += m_items.size();
        auto kept = m_items.begin();
        for (auto at = m_items.begin(); at != m_items.end(); ++at) {
            if (visit(*at)) continue;
            if (kept != at) *kept = std::move(*at);
            ++kept;
        }
        m_items.erase(kept, m_items.end());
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

// Items kept in the order of their keys, reached only through look-ups that count what they
// look at as CountedList does: a key found or removed counts one, a walk each item it passes.
// A request that goes straight to its items is charged for those, not for all the others.
template <class Key, class T> class CountedIndex {
  public:
    // The item under the key, counted one; null for none. Valid until that item is removed.
    T* find(const Key& key) {
        ++m_looked;
        auto at = m_items.find(key);
        return at == m_items.end() ? nullptr : &at->second;
    }
    const T* find(const Key& key) const {
        ++m_looked;
        auto at = m_items.find(key);
        return at == m_items.end() ? nullptr : &at->second;
    }
    // Puts the item under the key, replacing what was there.
    void put(const Key& key, T item) {
        ++m_looked;
        m_items.insert_or_assign(key, std::move(item));
    }
    // True when there was an item under the key.
    bool erase(const Key& key) {
        ++m_looked;
        return m_items.erase(key) != 0;
    }
    // The items from the first key at or after `from`, as long as `within` takes their keys,
    // each counted; visit(key, item).
    template <class Within, class Visit> void walk(const Key& from, Within within, Visit visit) {
        for (auto at = m_items.lower_bound(from); at != m_items.end(); ++at) {
            ++m_looked;
            if (!within(at->first)) break;
            visit(at->first, at->second);
        }
    }
    template <class Within, class Visit>
    void walk(const Key& from, Within within, Visit visit) const {
        for (auto at = m_items.lower_bound(from); at != m_items.end(); ++at) {
            ++m_looked;
            if (!within(at->first)) break;
            visit(at->first, at->second);
        }
    }
    // Every item in the order of its key, all counted; visit(key, item).
    template <class Visit> void each(Visit visit) const {
        m_looked += m_items.size();
        for (const auto& [key, item] : m_items) visit(key, item);
    }
    size_t size() const { return m_items.size(); }
    size_t looked() const { return m_looked; }

  private:
    std::map<Key, T> m_items;
    mutable size_t m_looked = 0;
};
