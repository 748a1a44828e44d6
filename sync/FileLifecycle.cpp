#include "sync/FileLifecycle.h"

FileLifecycle::State FileLifecycle::handle(Event event)
{
    const State before = m_state;
    m_state = next(m_state, event);
    return before;
}

FileLifecycle::State FileLifecycle::next(State state, Event event)
{
    switch (state) {
    case State::Fetching:
        switch (event) {
        case Event::BodyComplete:
            return State::Writing;
        case Event::BodyRefused:
            return State::Refused;
        case Event::FetchFailed:
        case Event::WriterFailed: // gave up before the end (box full, write error)
        case Event::BoxGone:
            return State::Failed;
        case Event::Interrupted:
            return State::Dropped;
        case Event::WriterWrote: // nothing is renamed before the body is whole
            break;
        }
        return state;
    case State::Writing:
        // A write under way is not cancelled: only the writer ends it, and
        // its report comes whatever happens to the box meanwhile.
        if (event == Event::WriterWrote)
            return State::Written;
        if (event == Event::WriterFailed)
            return State::Failed;
        return state;
    case State::Written:
    case State::Refused:
    case State::Failed:
    case State::Dropped:
        break;
    }
    return state;
}

const char *FileLifecycle::name(State state)
{
    switch (state) {
    case State::Fetching:
        return "fetching";
    case State::Writing:
        return "writing";
    case State::Written:
        return "written";
    case State::Refused:
        return "refused";
    case State::Failed:
        return "failed";
    case State::Dropped:
        return "dropped";
    }
    return "?";
}
