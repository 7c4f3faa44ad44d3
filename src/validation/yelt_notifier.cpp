/*
 * Queues key-value events in arrival order and replays them into the target notifier on request.
 * Each receiving method appends one Event tagged with its kind, leaving the fields that kind lacks
 * empty, and Emit picks the target's method by that tag. The block index is held as a bare
 * pointer, so it must stay alive until Emit or Discard.
 */
#include <validation/yelt_notifier.h>

#include <utility>

void CBufferingYeltNotifier::NamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                              const std::string& nameSpace)
{
    m_events.push_back(Event{Kind::Created, tx, &pindex, nameSpace, {}, {}});
}

void CBufferingYeltNotifier::KeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                        const std::string& nameSpace, const std::string& key,
                                        const std::string& value)
{
    m_events.push_back(Event{Kind::Updated, tx, &pindex, nameSpace, key, value});
}

void CBufferingYeltNotifier::KeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                        const std::string& nameSpace, const std::string& key)
{
    m_events.push_back(Event{Kind::Deleted, tx, &pindex, nameSpace, key, {}});
}

void CBufferingYeltNotifier::Emit()
{
    // Take the events first: a listener that connects another block through
    // this notifier must not see them twice.
    std::vector<Event> events;
    // Events reported while the loop runs land in the emptied m_events and wait for the next Emit.
    // If a listener throws, the events after it are lost.
    events.swap(m_events);
    for (const Event& e : events) {
        switch (e.kind) {
        case Kind::Created:
            m_target.NamespaceCreated(e.tx, *e.pindex, e.nameSpace);
            break;
        case Kind::Updated:
            m_target.KeyUpdated(e.tx, *e.pindex, e.nameSpace, e.key, e.value);
            break;
        case Kind::Deleted:
            m_target.KeyDeleted(e.tx, *e.pindex, e.nameSpace, e.key);
            break;
        }
    }
}

void CBufferingYeltNotifier::Discard() { m_events.clear(); }
