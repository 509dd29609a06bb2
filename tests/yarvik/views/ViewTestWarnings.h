#pragma once
// Turns every QML warning or error of a views test into a failure. Tests announce the few messages
// they provoke on purpose with Warnings.expect(pattern); any other message from QML is counted, and
// each test's cleanup fails on it (see ViewTestCase.qml), the run's exit status too.

#include <QMutex>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

class ViewTestWarnings : public QObject
{
    Q_OBJECT
public:
    static ViewTestWarnings& instance();

    // Installs the handler above the one in place; the test logger puts its own in place when the
    // first test case starts, so every test case installs this one again (once is enough).
    static void install();
    Q_INVOKABLE void ensureInstalled();

    // The next message matching the pattern is expected: it is logged as a note, not counted.
    Q_INVOKABLE void expect(const QString& pattern);
    // The unexpected messages since the last call, one per line; empty when there were none.
    Q_INVOKABLE QString takeUnexpected();
    // Patterns announced but never seen, one per line.
    Q_INVOKABLE QString takeUnmet();

    int unexpectedTotal() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    bool consumeExpected(const QString& message);

    mutable QMutex m_mutex;
    QList<QRegularExpression> m_expected;
    QStringList m_unexpected;
    int m_unexpectedTotal = 0;
    QtMessageHandler m_previous = nullptr;
};
