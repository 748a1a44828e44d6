/*
 * Feeds canned reply bodies through the UserActions callbacks for the catalogue and for the custom
 * character, and checks what reaches the Character model and the window. A FakeReply carries the
 * body, a BridgeRecorder attached to the actions records the window calls in order, and
 * TestModels::modelRows flattens each row into pipe-separated fields. The cases accept a reply
 * only when its JSON object has a numeric code reading as 200 and a boolean result of true. The
 * catalogue callback then replaces the rows, while the custom-character callback only sets window
 * properties. ServiceReply's syntax check and code text are also compared with Qt's JSON parser.
 */
#include "catalogue/Character.h"
#include "catalogue/ServiceReply.h"
#include "catalogue/UserActions.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/FakeReply.h"
#include "tests/support/TestModels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QtTest>

namespace {

// One catalogue record with every field set; read through the catalogue callback it becomes
// fullRow.
const char fullRecord[] =
    R"({"id":3,"characterId":30,"characterUniqueId":300,"joker":false,"order":5,)"
    R"("title":"Fox","description":"Red","characterImage":"https://s.test/c.png","gridImage":"https://s.test/g.png"})";

// Wraps a raw code and further members into one JSON object, so envelope("404", rest) yields
// {"code":404,rest}. The code goes in unquoted, which lets rows try numbers, strings and booleans.
QByteArray envelope(const QByteArray &code, const QByteArray &rest)
{
    return "{\"code\":" + code + "," + rest + "}";
}

// Builds an accepted envelope: code 200, result true, and data as given.
QByteArray ok(const QByteArray &data)
{
    return envelope("200", "\"result\":true,\"data\":" + data);
}

// Fields run
// id|characterId|characterUniqueId|joker|order|title|description|characterImage|gridImage|filtered,
// as fullRecord and fullRow line up. sentinel is the row put in before each catalogue case, so
// finding it afterwards means the reply was refused.
const QString sentinel = QStringLiteral("1|1|1|false|1|kept||||false");
const QString fullRow =
    QStringLiteral("3|30|300|false|5|Fox|Red|https://s.test/c.png|https://s.test/g.png|false");
// A record whose members are all missing or unusable reads as zeros, false and empty text.
const QString defaultRow = QStringLiteral("0|0|0|false|0|||||false");

} // namespace

class TestReplyReading : public QObject
{
    Q_OBJECT
private slots:
    void catalogueReply_data();
    void catalogueReply();
    void jokerReply_data();
    void jokerReply();
    void replyCodeText_data();
    void replyCodeText();
    void nullReplyIsHarmless();
    void syntaxCheckJudgesAsTheParser_data();
    void syntaxCheckJudgesAsTheParser();
};

// Each text is judged both by ServiceReply::isWellFormedJson and by QJsonDocument::fromJson. The
// list mixes valid texts with trailing commas, bad numbers and escapes, raw control characters,
// unclosed or extra brackets, trailing text and bare values.
void TestReplyReading::syntaxCheckJudgesAsTheParser_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *t : {"{}",
                          "[]",
                          " { \"a\" : [1, -2.5e+3, true, false, null, \"x\\u00e9\\n\"] } ",
                          "[{\"a\":{}},[]]",
                          "{\"a\":1,}",
                          "[1,]",
                          "[01]",
                          "[1.]",
                          "[.5]",
                          "[-]",
                          "[1e]",
                          "{\"a\" 1}",
                          "{1:2}",
                          "[\"\\x\"]",
                          "[\"\\u12\"]",
                          "[\"\t\"]",
                          "[tru]",
                          "[nul]",
                          "{\"a\":1}}",
                          "{\"a\":1} x",
                          "[",
                          "{\"a\":",
                          "",
                          "   ",
                          "\"text\"",
                          "[1 2]",
                          "{\"a\":1 \"b\":2}",
                          "[[[[[[[[[[]]]]]]]]]]",
                          "[1e999]",
                          "[-0.0e-0]"})
        QTest::addRow("%s", t) << QByteArray(t);
    // A UTF-8 byte order mark in front of an otherwise valid object.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\":1}");
    // Two nesting depths one apart, so the check must stop accepting at the same depth as the
    // parser.
    for (int depth : {1024, 1025})
        QTest::addRow("nested %d deep", depth) << QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Only well-formed replies reach the JSON parser; the check in front of it
// must agree with the parser on what is well-formed.
void TestReplyReading::syntaxCheckJudgesAsTheParser()
{
    QFETCH(QByteArray, text);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    // The check's verdict counts as accepting only when the text opens with { or [ after any byte
    // order mark and white space. A well-formed bare value such as "text" is therefore compared as
    // not accepted.
    const QByteArray start =
        (text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text).trimmed().left(1);
    QCOMPARE(ServiceReply::isWellFormedJson(text) && (start == "{" || start == "["),
             error.error == QJsonParseError::NoError && !parsed.isNull());
}

void TestReplyReading::catalogueReply_data()
{
    // A refused reply leaves the model as it was (one row "kept"); an
    // accepted one replaces it with the rows of "data".
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedRows");

    const QStringList kept{sentinel};
    const QByteArray record(fullRecord);

    QTest::newRow("code 200") << ok("[" + record + "]") << QStringList{fullRow};
    // 200.0 and 2e2 are whole numbers equal to 200 and pass. 200.0000001 passes too, since in six
    // significant digits its code reads "200", while 200.5 reads "200.5" and is refused.
    QTest::newRow("code 200.0") << envelope("200.0", "\"result\":true,\"data\":[" + record + "]")
                                << QStringList{fullRow};
    QTest::newRow("code 2e2") << envelope("2e2", "\"result\":true,\"data\":[]") << QStringList{};
    QTest::newRow("code rounds to 200 in six digits")
        << envelope("200.0000001", "\"result\":true,\"data\":[]") << QStringList{};
    QTest::newRow("code 200.5") << envelope("200.5", "\"result\":true,\"data\":[]") << kept;
    QTest::newRow("code as string") << envelope("\"200\"", "\"result\":true,\"data\":[]") << kept;
    QTest::newRow("code missing") << QByteArray(R"({"result":true,"data":[]})") << kept;
    QTest::newRow("code 0") << envelope("0", "\"result\":true,\"data\":[]") << kept;
    QTest::newRow("code 404") << envelope("404", "\"result\":true,\"data\":[]") << kept;
    QTest::newRow("code true") << envelope("true", "\"result\":true,\"data\":[]") << kept;
    QTest::newRow("empty body") << QByteArray() << kept;
    QTest::newRow("html error page")
        << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << kept;
    QTest::newRow("top level array") << QByteArray("[" + ok("[]") + "]") << kept;
    // A NUL byte inside the object gets the body refused. One after the closing brace ends the
    // text there, leaving a valid envelope that is accepted.
    QTest::newRow("NUL inside the envelope")
        << QByteArray(R"({"code":200,"result":true,)" + QByteArray(1, '\0') + R"("data":[]})")
        << kept;
    QTest::newRow("NUL after the envelope ends the text")
        << QByteArray(ok("[]") + QByteArray("\0garbage", 8)) << QStringList{};
    QTest::newRow("result false") << envelope("200", "\"result\":false,\"data\":[]") << kept;
    QTest::newRow("result missing") << envelope("200", "\"data\":[]") << kept;
    QTest::newRow("result as string") << envelope("200", "\"result\":\"true\",\"data\":[]") << kept;
    QTest::newRow("result as number") << envelope("200", "\"result\":1,\"data\":[]") << kept;
    // Once a reply is accepted, an empty, missing or non-array data clears the grid instead of
    // keeping the old row.
    QTest::newRow("data empty empties the grid") << ok("[]") << QStringList{};
    QTest::newRow("data not an array") << ok("{\"0\":" + record + "}") << QStringList{};
    QTest::newRow("data missing") << envelope("200", "\"result\":true") << QStringList{};
    // Elements that are not objects still become a row, with every field at its default.
    QTest::newRow("element not an object") << ok("[5]") << QStringList{defaultRow};
    QTest::newRow("empty object") << ok("[{}]") << QStringList{defaultRow};
    // Numbers must be JSON numbers holding a whole value that fits in 32 bits: "12" as a string,
    // 3.5 and 4294967296 all read as 0, while 4.0 reads as 4.
    QTest::newRow("id as string of digits") << ok(R"([{"id":"12","characterId":4,"title":"A"}])")
                                            << QStringList{"0|4|0|false|0|A||||false"};
    QTest::newRow("id not a whole number")
        << ok(R"([{"id":3.5,"characterId":4.0}])") << QStringList{"0|4|0|false|0|||||false"};
    QTest::newRow("id beyond 32 bits") << ok(R"([{"id":4294967296}])") << QStringList{defaultRow};
    // A member of the wrong type falls back to its default rather than being converted.
    QTest::newRow("wrong types take defaults")
        << ok(R"([{"joker":"true","title":7,"gridImage":null,"order":"2"}])")
        << QStringList{defaultRow};
    // Records with joker true are left out; the rest keep their array order, whatever their order
    // value says.
    QTest::newRow("joker records left out, array order kept")
        << ok(R"([{"id":1,"order":3,"title":"A"},{"id":2,"joker":true,"title":"J"},)"
              R"({"id":3,"order":1,"title":"B"}])")
        << QStringList{"1|0|0|false|3|A||||false", "3|0|0|false|1|B||||false"};
    // Image locations that are not https read as empty, while the record itself is kept.
    QTest::newRow("image locations other than https read as empty")
        << ok(R"([{"id":1,"characterImage":"file:///etc/passwd","gridImage":"qrc:/main.qml"},)"
              R"({"id":2,"characterImage":"http://s.test/a.png","gridImage":"data:image/png;base64,AA"}])")
        << QStringList{"1|0|0|false|0|||||false", "2|0|0|false|0|||||false"};
    QTest::newRow("UTF-8 text")
        << ok(QStringLiteral(R"([{"title":"Αλεπού","description":"ζ"}])").toUtf8())
        << QStringList{QStringLiteral("0|0|0|false|0|Αλεπού|ζ|||false")};
}

void TestReplyReading::catalogueReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedRows);

    Character model;
    model.addItem(CharacterItem(1, 1, 1, false, 1, QStringLiteral("kept"), {}, {}, {}, false));
    UserActions actions;
    actions.setCharacterModel(&model);
    BridgeRecorder window;
    window.attach(&actions);

    // The QPointer turns null once the reply object is deleted, which shows whether and when the
    // callback releases it.
    QPointer<FakeReply> reply = new FakeReply(body);
    actions.loadCharactersCallback(reply);

    QCOMPARE(TestModels::modelRows(model), expectedRows);
    // Accepted or refused, a catalogue reply does nothing in the window but hide the loader.
    QCOMPARE(window.summary(), QStringList{"hideLoader"});

    // Released, but only once control is back in the event loop.
    QVERIFY(reply);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!reply);
}

void TestReplyReading::jokerReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedWindow");

    // For each element, an accepted reply sets four window properties in this order; the loader is
    // hidden at the end.
    QTest::newRow("one element")
        << ok(R"([{"characterId":44,"title":"Owl","characterImage":"https://s.test/o.png","joker":true}])")
        << QStringList{"joker_id=44", "joker_title=Owl", "joker_image=https://s.test/o.png",
                       "joker_loaded=true", "hideLoader"};
    // Every element is applied in turn, so the last one's values remain.
    QTest::newRow("last of two wins")
        << ok(R"([{"characterId":1,"title":"A","characterImage":"https://s.test/a"},)"
              R"({"characterId":2,"title":"B","characterImage":"https://s.test/b"}])")
        << QStringList{
               "joker_id=1", "joker_title=A", "joker_image=https://s.test/a", "joker_loaded=true",
               "joker_id=2", "joker_title=B", "joker_image=https://s.test/b", "joker_loaded=true",
               "hideLoader"};
    // Unlike the catalogue callback, this one does not look at the joker member.
    QTest::newRow("joker member not looked at")
        << ok(R"([{"characterId":9,"title":"T","characterImage":"https://s.test/i","joker":false}])")
        << QStringList{"joker_id=9", "joker_title=T", "joker_image=https://s.test/i",
                       "joker_loaded=true", "hideLoader"};
    // Only https pictures are shown: a local file, a resource of the program
    // or plain http would otherwise be loaded into the window.
    for (const char *location :
         {"file:///etc/passwd", "/etc/passwd", "qrc:/images/logo-fablemoor.png",
          "http://s.test/a.png", "data:image/png;base64,AAAA", "ftp://s.test/a.png",
          "https:///no-host.png", "relative.png"})
        QTest::addRow("image location %s refused", location)
            << ok(QByteArray(R"([{"characterId":5,"title":"T","characterImage":")") + location +
                  "\"}]")
            << QStringList{"joker_id=5", "joker_title=T", "joker_image=", "joker_loaded=true",
                           "hideLoader"};
    // A null element still sets all four properties, with id 0 and empty texts.
    QTest::newRow("element not an object")
        << ok("[null]")
        << QStringList{"joker_id=0", "joker_title=", "joker_image=", "joker_loaded=true",
                       "hideLoader"};
    // With no element, or with a refused reply, no property is touched and the loader is still
    // hidden.
    QTest::newRow("no element clears nothing") << ok("[]") << QStringList{"hideLoader"};
    QTest::newRow("refused") << envelope("500", "\"result\":true,\"data\":[{\"characterId\":3}]")
                             << QStringList{"hideLoader"};
    QTest::newRow("result false") << envelope("200", "\"result\":false,\"data\":[{}]")
                                  << QStringList{"hideLoader"};
    QTest::newRow("empty body") << QByteArray() << QStringList{"hideLoader"};
}

void TestReplyReading::jokerReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedWindow);

    Character model;
    UserActions actions;
    actions.setCharacterModel(&model);
    BridgeRecorder window;
    window.attach(&actions);

    auto *reply = new FakeReply(body);
    actions.loadJokerCallback(reply);
    // Runs pending deferred deletions, so the callback's release of the reply has taken effect
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(window.summary(), expectedWindow);
    // The custom character goes only to the window; the model stays empty.
    QCOMPARE(model.rowCount(), 0);
    // The window gets an integer id, text for title and image, a boolean flag.
    const QMap<QString, int> types{{"joker_id", QMetaType::Int},
                                   {"joker_title", QMetaType::QString},
                                   {"joker_image", QMetaType::QString},
                                   {"joker_loaded", QMetaType::Bool}};
    // Each recorded property call must carry exactly the type listed, not one that merely converts
    // to it.
    for (const BridgeRecorder::Call &call : window.calls())
        if (call.kind == QLatin1String("property"))
            QCOMPARE(call.args.value(0).userType(), types.value(call.name));
}

// Numbers print with up to six significant digits and no trailing zeros, switching to exponent
// form beyond that, so 1234567 gives "1.23457e+06". A code that is a string or is missing reads
// "0".
void TestReplyReading::replyCodeText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer") << QByteArray(R"({"code":200})") << "200";
    QTest::newRow("whole double") << QByteArray(R"({"code":200.0})") << "200";
    QTest::newRow("fraction") << QByteArray(R"({"code":200.25})") << "200.25";
    QTest::newRow("seven digits") << QByteArray(R"({"code":1234567})") << "1.23457e+06";
    QTest::newRow("negative") << QByteArray(R"({"code":-1})") << "-1";
    QTest::newRow("string") << QByteArray(R"({"code":"200"})") << "0";
    QTest::newRow("missing") << QByteArray("{}") << "0";
}

void TestReplyReading::replyCodeText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonObject envelope = QJsonDocument::fromJson(json).object();
    QCOMPARE(ServiceReply::codeText(envelope), expected);
    // The controller's own name for it reads the same.
    QCOMPARE(UserActions::replyCode(envelope), expected);
}

void TestReplyReading::nullReplyIsHarmless()
{
    Character model;
    model.addItem(CharacterItem(1, 1, 1, false, 1, QStringLiteral("kept"), {}, {}, {}, false));
    UserActions actions;
    actions.setCharacterModel(&model);
    BridgeRecorder window;
    window.attach(&actions);

    // A null reply changes no rows and sets no property, yet each callback still hides the loader
    // once.
    actions.loadCharactersCallback(nullptr);
    actions.loadJokerCallback(nullptr);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(window.summary(), (QStringList{"hideLoader", "hideLoader"}));
}

QTEST_GUILESS_MAIN(TestReplyReading)
#include "tst_replyreading.moc"
