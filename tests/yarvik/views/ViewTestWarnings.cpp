/*
 * Sorts the warnings and errors coming from QML into expected and unexpected ones. Once install()
 * has run, every Qt message passes through handle(), which lets a failure use up a pattern
 * announced by expect() or else records it, and then hands the message to the handler installed
 * before. Messages can come from different threads, so one mutex guards the patterns, the records
 * and the previous handler. A pattern has to be announced before its message is provoked.
 */
#include "ViewTestWarnings.h"

#include <QMutexLocker>

namespace
{
// Messages of the QML engine and of the views' scripts: their category, or the location of a
// QML or JS file in the text (binding and type errors are logged without a category).
bool fromQml(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js") ||
        category.startsWith(QLatin1String("qt.qml")))
        return true;
    return message.startsWith(QLatin1String("qml:")) || message.contains(QLatin1String(".qml:")) ||
           message.contains(QLatin1String(".js:")) || message.contains(QLatin1String("qrc:/")) ||
           message.contains(QLatin1String("file:///")) || message.contains(QLatin1String("Error:"));
}
}

ViewTestWarnings& ViewTestWarnings::instance()
{
    static ViewTestWarnings warnings;
    return warnings;
}

void ViewTestWarnings::install()
{
    ViewTestWarnings& self = instance();
    QMutexLocker lock(&self.m_mutex);
    const QtMessageHandler previous = qInstallMessageHandler(&ViewTestWarnings::handle);
    // On a repeated install the previous handler is this one. Storing it would make handle() call
    // itself without end.
    if (previous != &ViewTestWarnings::handle)
        self.m_previous = previous;
}

void ViewTestWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ViewTestWarnings& self = instance();
    const bool failure = type != QtDebugMsg && type != QtInfoMsg && fromQml(context, message);
    QtMessageHandler previous = nullptr;
    {
        // The lock is held only for the copy. QMutex is not recursive, so calling the previous
        // handler under it would deadlock if that handler logged something itself.
        QMutexLocker lock(&self.m_mutex);
        previous = self.m_previous;
    }
    if (failure && self.consumeExpected(message))
    {
        // Passed on as information, so that the next handler does not see a warning.
        if (previous)
            previous(QtInfoMsg, context, QStringLiteral("expected: ") + message);
        return;
    }
    if (failure)
    {
        QMutexLocker lock(&self.m_mutex);
        self.m_unexpected.append(message);
        ++self.m_unexpectedTotal;
    }
    if (previous)
        previous(type, context, message);
}

bool ViewTestWarnings::consumeExpected(const QString& message)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_expected.size(); ++i)
    {
        if (m_expected[i].match(message).hasMatch())
        {
            // One pattern covers one message: a warning that comes twice needs two calls of
            // expect().
            m_expected.removeAt(i);
            return true;
        }
    }
    return false;
}

void ViewTestWarnings::ensureInstalled() { install(); }

void ViewTestWarnings::expect(const QString& pattern)
{
    QMutexLocker lock(&m_mutex);
    m_expected.append(QRegularExpression(pattern));
}

QString ViewTestWarnings::takeUnexpected()
{
    QMutexLocker lock(&m_mutex);
    const QString text = m_unexpected.join(QLatin1Char('\n'));
    // Only the texts are cleared; m_unexpectedTotal keeps counting over the whole run.
    m_unexpected.clear();
    return text;
}

QString ViewTestWarnings::takeUnmet()
{
    QMutexLocker lock(&m_mutex);
    QStringList patterns;
    for (const QRegularExpression& expression : m_expected)
        patterns.append(expression.pattern());
    m_expected.clear();
    return patterns.join(QLatin1Char('\n'));
}

int ViewTestWarnings::unexpectedTotal() const
{
    QMutexLocker lock(&m_mutex);
    return m_unexpectedTotal;
}
