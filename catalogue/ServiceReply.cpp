#include "catalogue/ServiceReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtNumeric>

QString ServiceReply::codeText(const QJsonObject &envelope)
{
    // A number formatted with six significant digits: 200 and 200.0 both give
    // "200"; a string, a missing member or anything else gives "0".
    return QString::number(envelope.value(QLatin1String("code")).toDouble(), 'g', 6);
}

ServiceReply ServiceReply::fromBody(const QByteArray &body)
{
    ServiceReply out;
    if (body.size() > maxBodySize) {
        out.tooLarge = true;
        return out;
    }
    const QString text =
        QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), uint(body.size()))));
    const QByteArray utf8 = text.toUtf8();
    const QJsonObject envelope =
        isWellFormedJson(utf8) ? QJsonDocument::fromJson(utf8).object() : QJsonObject();

    bool isInteger = false;
    out.code = codeText(envelope).toInt(&isInteger, 10);
    if (!isInteger)
        out.code = 0;
    if (out.code == 200) {
        out.result = envelope.value(QLatin1String("result")).toBool();
        if (out.result)
            out.data = envelope.value(QLatin1String("data")).toArray();
    }
    return out;
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Each scanner takes the position of the first character of its token and
// leaves it just after the token; false on a syntax error.
bool scanString(const char *&p, const char *end)
{
    ++p; // opening quote
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            ++p;
            return true;
        }
        if (c == '\\') {
            // As the parser does: any escaped character stands for itself,
            // except \u, which needs four hexadecimal digits.
            if (++p >= end)
                return false;
            if (*p == 'u') {
                for (int i = 1; i <= 4; ++i)
                    if (p + i >= end || !isHex(p[i]))
                        return false;
                p += 4;
            }
        }
        ++p;
    }
    return false;
}

// As the parser reads numbers: a sign, digits, a fraction and an exponent,
// each part optional, which together must give a finite double.
bool scanNumber(const char *&p, const char *end)
{
    const char *const start = p;
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p;
    else
        while (p < end && isDigit(*p))
            ++p;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        while (p < end && isDigit(*p))
            ++p;
    }
    bool ok = false;
    const double value = QByteArray(start, int(p - start)).toDouble(&ok);
    return ok && qIsFinite(value);
}

bool scanWord(const char *&p, const char *end, const char *word)
{
    for (; *word; ++word, ++p)
        if (p >= end || *p != *word)
            return false;
    return true;
}

void skipSpace(const char *&p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
}

// A member's name and its colon, leaving p at the start of its value.
bool scanMemberName(const char *&p, const char *end)
{
    if (p >= end || *p != '"' || !scanString(p, end))
        return false;
    skipSpace(p, end);
    if (p >= end || *p != ':')
        return false;
    ++p;
    skipSpace(p, end);
    return true;
}

} // namespace

bool ServiceReply::isWellFormedJson(const QByteArray &text)
{
    const char *p = text.constData();
    const char *const end = p + text.size();
    // The open containers, innermost last: '{' or '['.
    QByteArray open;
    // A byte order mark in front is passed over, as the parser does.
    if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF')
        p += 3;
    skipSpace(p, end);
    for (;;) {
        // A value is expected here.
        if (p >= end)
            return false;
        bool scanned = true;
        switch (*p) {
        case '{':
        case '[': {
            if (open.size() >= maxDepth)
                return false;
            const char bracket = *p;
            open.append(bracket);
            ++p;
            skipSpace(p, end);
            if (p < end && *p == (bracket == '{' ? '}' : ']')) {
                open.chop(1);
                ++p;
                break;
            }
            if (bracket == '{' && !scanMemberName(p, end))
                return false;
            continue; // the first member's value
        }
        case '"':
            scanned = scanString(p, end);
            break;
        case 't':
            scanned = scanWord(p, end, "true");
            break;
        case 'f':
            scanned = scanWord(p, end, "false");
            break;
        case 'n':
            scanned = scanWord(p, end, "null");
            break;
        default:
            scanned = scanNumber(p, end);
            break;
        }
        if (!scanned)
            return false;
        // After a value: close containers, or go on to the next member.
        for (;;) {
            skipSpace(p, end);
            if (open.isEmpty())
                return p == end;
            if (p >= end)
                return false;
            const char bracket = open.at(open.size() - 1);
            if (*p == (bracket == '{' ? '}' : ']')) {
                open.chop(1);
                ++p;
                continue;
            }
            if (*p != ',')
                return false;
            ++p;
            skipSpace(p, end);
            if (bracket == '{' && !scanMemberName(p, end))
                return false;
            break; // the next value
        }
    }
}
