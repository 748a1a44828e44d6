// One copy of the program per session: the real start-up routine, with a
// stand-in main window, started several times against one runtime folder.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// One start of the program; its window says "probe during-creation" when it
// is made, and the program logs each request for its window.
class Start
{
public:
    explicit Start(const QString &runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("fablemoor.app.info=true"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Stays up to a minute unless asked to end.
        m_process.start(QStringLiteral(PROBE_MAIN), {QStringLiteral("60000")});
    }
    ~Start() { kill(); }

    // Waits until the output holds text (times times).
    bool waitFor(const QByteArray &text, int times = 1, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (output().count(text) < times) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return output().count(text) >= times;
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    // The exit code, or -100 when it does not end in time.
    int exitCode(int timeoutMs = 30000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -100;
        output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -101;
    }
    const QByteArray &output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

const QByteArray windowMade = "probe during-creation";
const QByteArray asked = "another start asked for the window";
const QByteArray noAnswer = "did not answer";

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    // A later start asks `first` for its window and ends at once, with no
    // window of its own.
    static void secondStartEndsAtOnce(Start &first, const QString &runtime)
    {
        const int before = first.output().count(asked);
        Start second(runtime);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!second.output().contains(windowMade), second.output().constData());
        QVERIFY2(first.waitFor(asked, before + 1), first.output().constData());
        QVERIFY(first.running());
    }

private slots:
    void secondStartBringsTheFirstForward()
    {
        QTemporaryDir runtime;
        Start first(runtime.path());
        QVERIFY2(first.waitFor("probe after-start"), first.output().constData());
        secondStartEndsAtOnce(first, runtime.path());
        // And every later one.
        secondStartEndsAtOnce(first, runtime.path());
    }

    // A copy that ended without letting go, or that no longer answers, does
    // not keep the next start from running; that start is then the copy
    // later starts find.
    void goneCopyDoesNotBlockAStart_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("waited"); // the start waited for an answer first
        QTest::newRow("killed") << int(SIGKILL) << false;
        QTest::newRow("hangs") << int(SIGSTOP) << true;
    }

    void goneCopyDoesNotBlockAStart()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, waited);
        QTemporaryDir runtime;
        Start first(runtime.path());
        QVERIFY2(first.waitFor("probe after-start"), first.output().constData());
        first.signal(signalNumber);
        if (signalNumber == SIGKILL) {
            QCOMPARE(first.exitCode(), -101);
            // Its lock is left behind.
            QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("fablemoor.lock"))));
        }

        Start second(runtime.path());
        QVERIFY2(second.waitFor("probe after-start"), second.output().constData());
        QVERIFY(second.output().contains(windowMade));
        QCOMPARE(second.output().contains(noAnswer), waited);
        first.kill();

        secondStartEndsAtOnce(second, runtime.path());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
