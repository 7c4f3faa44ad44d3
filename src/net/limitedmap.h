// An ordered map that holds at most a fixed number of entries: inserting
// past the limit drops the entry with the smallest value.
#ifndef YELT_NET_LIMITEDMAP_H
#define YELT_NET_LIMITEDMAP_H

#include <compat/assertions.h>

#include <cstddef>
#include <map>
#include <stdexcept>

template <typename K, typename V>
class limitedmap
{
public:
    typedef std::map<K, V> map_type;
    typedef typename map_type::const_iterator const_iterator;
    typedef typename map_type::size_type size_type;

    explicit limitedmap(size_type maxSize) : nMaxSize(maxSize) {}

    const_iterator begin() const { return map.begin(); }
    const_iterator end() const { return map.end(); }
    size_type size() const { return map.size(); }
    bool empty() const { return map.empty(); }
    const_iterator find(const K& k) const { return map.find(k); }
    size_type count(const K& k) const { return map.count(k); }
    size_type max_size() const { return nMaxSize; }

    /** Adds a new key; an existing key is left as it is. */
    void insert(const std::pair<K, V>& x)
    {
        std::pair<typename map_type::iterator, bool> ret = map.insert(x);
        if (!ret.second) return;
        if (map.size() > nMaxSize && !rmap.empty()) {
            typename rmap_type::iterator smallest = rmap.begin();
            map.erase(smallest->second);
            rmap.erase(smallest);
        }
        rmap.insert(std::make_pair(x.second, ret.first));
    }

    void erase(const K& k)
    {
        typename map_type::iterator it = map.find(k);
        if (it == map.end()) return;
        EraseReverse(it);
        map.erase(it);
    }

    /** Changes the value of an entry found with find(). */
    void update(const_iterator itIn, const V& v)
    {
        typename map_type::iterator it = map.find(itIn->first);
        assert(it != map.end());
        EraseReverse(it);
        it->second = v;
        rmap.insert(std::make_pair(v, it));
    }

private:
    typedef std::multimap<V, typename map_type::iterator> rmap_type;

    void EraseReverse(typename map_type::iterator it)
    {
        std::pair<typename rmap_type::iterator, typename rmap_type::iterator> range = rmap.equal_range(it->second);
        for (typename rmap_type::iterator r = range.first; r != range.second; ++r) {
            if (r->second == it) {
                rmap.erase(r);
                return;
            }
        }
        // The two structures disagree: a programming error.
        assert(!"limitedmap reverse entry missing");
    }

    map_type map;
    rmap_type rmap;
    size_type nMaxSize;
};

#endif // YELT_NET_LIMITEDMAP_H
