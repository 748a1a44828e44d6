#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Records, in order, every call that the interface makes into the native
// objects, as "object.method(arguments)". A probe, when set, is evaluated at
// the moment of each call and kept beside it, so a test can see what the
// window looked like when the call arrived.
class CallLog : public QObject
{
    Q_OBJECT
public:
    void record(const QString &call);
    void clear();

    QStringList calls() const { return m_calls; }
    QStringList probes() const { return m_probes; }
    std::function<QString()> probe;

private:
    QStringList m_calls;
    QStringList m_probes;
};

class StandInInternetCheck : public QObject
{
    Q_OBJECT
public:
    explicit StandInInternetCheck(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void testInternet()
    {
        m_log->record(QStringLiteral("internetCheck.testInternet()"));
    }

private:
    CallLog *m_log;
};

class StandInDeviceFinder : public QObject
{
    Q_OBJECT
public:
    explicit StandInDeviceFinder(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void findBox() { m_log->record(QStringLiteral("usbDeviceFinder.findBox()")); }

private:
    CallLog *m_log;
};

class StandInTranslator : public QObject
{
    Q_OBJECT
public:
    explicit StandInTranslator(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void translate(QString locale)
    {
        m_log->record(QStringLiteral("translator.translate(%1)").arg(locale));
    }

private:
    CallLog *m_log;
};

class StandInUserActions : public QObject
{
    Q_OBJECT
public:
    explicit StandInUserActions(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void verifySelected()
    {
        m_log->record(QStringLiteral("userActions.verifySelected()"));
    }
    Q_INVOKABLE void interruptSync()
    {
        m_log->record(QStringLiteral("userActions.interruptSync()"));
    }
    Q_INVOKABLE void updateJokerCode(QString code)
    {
        m_log->record(QStringLiteral("userActions.updateJokerCode(%1)").arg(code));
    }

private:
    CallLog *m_log;
};

class StandInQueue : public QObject
{
    Q_OBJECT
public:
    explicit StandInQueue(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void interrupt() { m_log->record(QStringLiteral("syncQueue.interrupt()")); }

private:
    CallLog *m_log;
};

// The box check as the tiles and the removal confirmation use it: every
// character has three files (5 MB) to remove; a removal is recorded and
// finishes when the test says so.
class StandInBoxInventory : public QObject
{
    Q_OBJECT
public:
    explicit StandInBoxInventory(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void preferCharacters(const QVariantList &) { }
    Q_INVOKABLE QVariantMap removalPlan(int)
    {
        return {{QStringLiteral("files"), planFiles}, {QStringLiteral("bytes"), planBytes}};
    }
    Q_INVOKABLE bool removeCharacter(int characterId)
    {
        m_log->record(QStringLiteral("boxInventory.removeCharacter(%1)").arg(characterId));
        return true;
    }

    // What removalPlan() answers.
    int planFiles = 3;
    double planBytes = 5e6;

signals:
    void removalFinished(int characterId, bool succeeded);

private:
    CallLog *m_log;
};

// Records the eject the window asks for; what came of it the test sets on
// the window, as BoxEjector does.
class StandInBoxEjector : public QObject
{
    Q_OBJECT
public:
    explicit StandInBoxEjector(CallLog *log) : m_log(log) { }
    Q_INVOKABLE void eject() { m_log->record(QStringLiteral("boxEjector.eject()")); }

private:
    CallLog *m_log;
};

// The character list as the grid sees it: the roles "id", "characterImage",
// "filtered", "boxState" and "title", and the two selection calls, which
// toggle and select like the real model so that the markers have something
// to follow.
class StandInCharacterModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row
    {
        int id;
        QString characterImage;
        bool filtered;
        QString boxState = QString();
        QString title = QString();
    };
    enum Roles {
        IdRole = Qt::UserRole + 1,
        CharacterImageRole,
        FilteredRole,
        BoxStateRole,
        TitleRole,
        // The service's id of the character: here 1000 more than "id".
        CharacterIdRole
    };

    explicit StandInCharacterModel(CallLog *log) : m_log(log) { }

    void setRows(const QVector<Row> &rows);
    const QVector<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void filterItem(int id);
    Q_INVOKABLE void filterAllElements();

private:
    CallLog *m_log;
    QVector<Row> m_rows;
};
