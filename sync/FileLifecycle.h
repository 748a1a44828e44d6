#pragma once

// The life of one file of a download run, from its request to its one end:
// written (renamed into place), refused, failed or dropped. Events come in
// whatever order the network, the writer, the user and the box produce them;
// the first event that ends the file decides, and no later one changes
// anything, so a file ends exactly once.
class FileLifecycle
{
public:
    enum class State {
        Fetching, // the body is arriving and streams to the writer
        Writing, // the writer has the whole body: digest, flush, rename
        Written, // renamed into place
        Refused, // the body broke its record (length) or the limits
        Failed, // transport or HTTP error, box gone, or the writer gave up
        Dropped, // stopped by an interruption: counts neither way
    };
    enum class Event {
        BodyComplete, // all of the body arrived and passed the queue's checks
        BodyRefused,
        FetchFailed,
        WriterWrote,
        WriterFailed,
        Interrupted,
        BoxGone,
    };

    State state() const { return m_state; }
    bool ended() const { return m_state != State::Fetching && m_state != State::Writing; }
    // Applies event and returns the state it left (equal to state() when the
    // event changed nothing).
    State handle(Event event);

    static State next(State state, Event event);
    static const char *name(State state);

private:
    State m_state = State::Fetching;
};
