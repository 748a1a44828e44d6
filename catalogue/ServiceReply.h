#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

class QJsonObject;

// A reply of the story service as every caller reads it: the envelope's
// "code", "result" and "data". Reading never fails: a body that is not a
// JSON object reads as code 0 and is not accepted.
class ServiceReply
{
public:
    // Replies larger than this are not read: the request is aborted once
    // its body grows past it (or announces more).
    static constexpr qint64 maxBodySize = qint64(8) << 20;

    int code = 0; // "code" through codeText(); 0 when unreadable
    bool result = false; // "result", read only when code is 200
    QJsonArray data; // "data", read only when accepted
    bool tooLarge = false; // the body went past maxBodySize and was dropped

    bool accepted() const { return code == 200 && result; }

    // Parses a whole body. The text ends at the first NUL byte.
    static ServiceReply fromBody(const QByteArray &body);
    // The envelope's "code" formatted as text (general format, 6 digits).
    static QString codeText(const QJsonObject &envelope);
    // Whether text is one well-formed JSON value (RFC 8259) nested at most
    // maxDepth deep. Replies that are not are never handed to the JSON
    // parser, whose error path leaks what it had built.
    static bool isWellFormedJson(const QByteArray &text);
    static constexpr int maxDepth = 1024;
};
