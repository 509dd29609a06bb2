#pragma once
// Helpers of the list models' tests: Qt's item-model checker attached to a model (any broken
// promise of the item-model contract aborts the test), and a recorder of the log lines written
// while it lives.

#include <QAbstractItemModelTester>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

#include <memory>

#include "../QtTestSupport.h"

inline std::unique_ptr<QAbstractItemModelTester> checkModel(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Records every log line (with its level) until destroyed; lines still go to the previous handler.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList lines(QtMsgType type) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (m_types[i] == type)
                out << m_lines[i];
        return out;
    }
    bool contains(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
        m_types.clear();
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogCapture* self = current();
        if (!self)
            return;
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines << message;
            self->m_types << type;
        }
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QList<QtMsgType> m_types;
    QtMessageHandler m_previous = nullptr;
};
